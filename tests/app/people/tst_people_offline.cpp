// The person profile and editor away from the service: the real
// tallymere-server on loopback is stopped after the person was seen once, a
// change is made here, and both screens show that change from the local
// copy under the offline banner; once the service answers again the banner
// goes by itself and the unsent change still shows until it is pushed.

#include "people_fixture.h"
#include "server_process.h"

#include "../features/feature_fixture.h"
#include "controls/form_field.h"
#include "controls/offline_banner.h"
#include "screens/people/person_detail_screen.h"
#include "screens/people/person_profile_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace People;

class TstPeopleOffline : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void profileShowsOfflineChange();
    void editorFillsFromLocalCopy();

private:
    // Opens the profile and waits for its load to end.
    PersonProfileScreen *openProfile();
    // Changes the company while the service is stopped (flagged locally).
    void changeCompanyOffline();
    QString labelText(QWidget *root, const QString &name);

    std::unique_ptr<ServerProcess> _server;
    std::unique_ptr<Fixture> _f;
    Features::SignedIn _user;
    QString _id;
    QString _friendId;
};

void TstPeopleOffline::init()
{
    _server = std::make_unique<ServerProcess>();
    QVERIFY2(_server->start(), qPrintable(_server->errorString()));
    _f = std::make_unique<Fixture>(_server->baseUrl(), QSize(720, 900));
    _user = Features::signUp(_server->baseUrl(), QStringLiteral("offline_user"));
    _f->account.setToken(_user.token);
    PersonFields fields;
    fields.name = QStringLiteral("王五");
    fields.company = QStringLiteral("旧公司");
    _id = jStr(TestWait::await(_f->persons.createPerson(fields, _user.userId))["id"]);
    PersonFields friendFields;
    friendFields.name = QStringLiteral("李雷");
    _friendId = jStr(TestWait::await(_f->persons.createPerson(friendFields, _user.userId))["id"]);
    TestWait::await(_f->persons.createRelation(_id, _friendId, QStringLiteral("老同事"), QStringLiteral("colleague")));
    _f->signIn(_user.token, _user.userId);
}

void TstPeopleOffline::cleanup()
{
    _f.reset();
    _server.reset();
}

PersonProfileScreen *TstPeopleOffline::openProfile()
{
    auto *profile = _f->push(new PersonProfileScreen(_f->context, Json{{"id", _id.toStdString()}, {"name", "王五"}}),
                             QStringLiteral("/person/profile"));
    if (!QTest::qWaitFor([&] { return !profile->isLoading(); }, 20000))
        qWarning("the profile did not finish loading");
    return profile;
}

void TstPeopleOffline::changeCompanyOffline()
{
    QVERIFY(_server->stop());
    PersonFields change;
    change.company = QStringLiteral("新公司");
    TestWait::await(_f->provider.updatePerson(_id, change));
}

QString TstPeopleOffline::labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

void TstPeopleOffline::profileShowsOfflineChange()
{
    // Seen once online: the relation and the names are kept locally.
    PersonProfileScreen *online = openProfile();
    QCOMPARE(online->relations().size(), 1);
    QVERIFY(online->offlineBanner()->isHidden());
    _f->stack->pop();

    changeCompanyOffline();
    PersonProfileScreen *profile = openProfile();
    QVERIFY(profile->isOffline());
    QVERIFY(!profile->offlineBanner()->isHidden());
    QCOMPARE(profile->person().company(), QStringLiteral("新公司"));
    QCOMPARE(labelText(profile, QStringLiteral("profileSubtitle")), QStringLiteral("新公司"));
    QCOMPARE(profile->relations().size(), 1);
    QCOMPARE(profile->derived().network.value(0).name, QStringLiteral("李雷"));
    saveShot(profile, QStringLiteral("profile_offline"));

    // The service is back: the first answered request takes the banner away,
    // and the change, still unsent, keeps showing.
    QVERIFY2(_server->start(), qPrintable(_server->errorString()));
    TestWait::await(_f->persons.getPersons(1, 50, _user.userId));
    QTRY_VERIFY_WITH_TIMEOUT(profile->offlineBanner()->isHidden() && !profile->isLoading(), 20000);
    QVERIFY(!profile->isOffline());
    QCOMPARE(profile->person().company(), QStringLiteral("新公司"));
}

void TstPeopleOffline::editorFillsFromLocalCopy()
{
    changeCompanyOffline();
    // Opened with the copy an older list held.
    Json stale = person(_id, QStringLiteral("王五"), {}, QStringLiteral("旧公司"));
    auto *editor = _f->push(new PersonDetailScreen(_f->context, stale), QStringLiteral("/person/edit"));
    QTRY_COMPARE_WITH_TIMEOUT(editor->companyField()->text(), QStringLiteral("新公司"), 20000);
    QVERIFY(!editor->offlineBanner()->isHidden());
}

QTEST_MAIN(TstPeopleOffline)
#include "tst_people_offline.moc"
