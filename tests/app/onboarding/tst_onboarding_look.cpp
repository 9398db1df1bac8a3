// Look-at-it shots of the guide (written under <build>/shots/onboarding):
// the spotlight with the bubble below and above its target, a target at the
// left edge, a step without a target and one whose target is not on screen,
// the contact-entry buttons and the import spinner, the last step, a step
// waiting to be done, and the guide centre and module screen. Each shot
// also checks the state it is meant to show.

#include "guide_fixture.h"

#include "controls/page_stack.h"
#include "screens/onboarding/onboarding_center_screen.h"
#include "screens/onboarding/onboarding_module_screen.h"
#include "screens/people/contacts_picker_screen.h"
#include "services/fire_and_forget.h"

#include <QPushButton>
#include <QtTest>

using namespace Guide;
using namespace OnboardingScenarios;

class TestOnboardingLook : public QObject {
    Q_OBJECT

    static bool shot(Fixture &g, const QString &name)
    {
        Fixture::settle();
        return ScreenTest::saveShot(g.window(), QStringLiteral("onboarding"),
                                    name + QLatin1Char('-') + QString::number(g.window()->width()));
    }

private slots:
    void widths_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("600") << 600;
        QTest::newRow("1920") << 1920;
    }

    void spotlights_data() { widths_data(); }
    void spotlights()
    {
        QFETCH(int, width);
        Fixture g({width, 800});

        g.guide().start(generic()); // "person.import", contact entry
        QTRY_VERIFY(g.overlay()->currentLayout().hole.has_value());
        QVERIFY(!g.overlay()->currentLayout().above);
        QVERIFY(g.bubble()->importButton()->isVisible());
        QVERIFY(shot(g, QStringLiteral("person-import")));

        g.guide().start(taskModule(), 2); // "today.pomodoro", bottom right
        QTRY_VERIFY(g.overlay()->currentLayout().hole.has_value());
        QTRY_VERIFY(g.overlay()->currentLayout().above);
        QVERIFY(shot(g, QStringLiteral("today-pomodoro")));

        g.guide().start(generic(), 1); // waiting for a task
        QTRY_VERIFY(g.overlay()->currentLayout().hole.has_value());
        QVERIFY(!g.bubble()->nextButton()->isEnabled());
        QCOMPARE(g.bubble()->nextButton()->text(), QStringLiteral("完成本步后继续"));
        QVERIFY(shot(g, QStringLiteral("waiting-for-task")));

        g.guide().start(family(), 3); // no target, last step
        Fixture::settle();
        QVERIFY(!g.overlay()->hasTargetFlag());
        QVERIFY(g.bubble()->dontShowAgainToggle()->isVisible());
        QVERIFY(shot(g, QStringLiteral("last-step-no-target")));

        g.guide().start(personModule(), 1); // no person profile open
        Fixture::settle();
        QCOMPARE(g.overlay()->placement(), OnboardingTargetLookup::Placement::NotOnScreen);
        QVERIFY(shot(g, QStringLiteral("target-not-on-screen")));

        // A target at the left edge of a page.
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        auto *edge = new QPushButton(QStringLiteral("往来"), page);
        edge->setGeometry(0, 200, 60, 36);
        edge->setProperty("onboardingTarget", QStringLiteral("person.profile.money"));
        g.f->stack->push(page, QStringLiteral("/person"));
        QTRY_VERIFY(g.overlay()->currentLayout().hole.has_value());
        QCOMPARE(g.overlay()->currentLayout().bubble.left(), 12.0);
        QCOMPARE(*g.overlay()->currentLayout().arrowTipX, 18.0);
        QVERIFY(shot(g, QStringLiteral("left-edge")));
    }

    void importing_data() { widths_data(); }
    void importing()
    {
        QFETCH(int, width);
        Fixture g({width, 800});
        g.f->platform.contacts.permission = ContactsPermission::Granted;
        Contact c;
        c.identifier = QStringLiteral("1");
        c.displayName = QStringLiteral("王小明");
        g.f->platform.contacts.contacts = {c};
        g.http.on("POST", QStringLiteral("/persons/import"),
                  ScriptedHttpServer::json(200, {{"imported", 1}, {"skipped_duplicates", 0}}, 1500));
        g.guide().start(office());
        QTRY_VERIFY(g.overlay()->currentLayout().hole.has_value());
        startDetached(g.host->importContacts(), "look: import");
        ContactsPickerScreen *picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<ContactsPickerScreen *>(g.f->stack->currentPage())));
        QTRY_VERIFY(!picker->isLoading());
        picker->selectAll();
        picker->confirm();
        // The picker is gone; the import is out: the spinner shows.
        QTRY_VERIFY(!g.overlay()->isCovered() || (Clock::advanceForTesting(250), false));
        QVERIFY(g.host->isImporting());
        QVERIFY(shot(g, QStringLiteral("importing")));
        QTRY_VERIFY_WITH_TIMEOUT(!g.host->isImporting(), 10000);
    }

    void centre_data() { widths_data(); }
    void centre()
    {
        QFETCH(int, width);
        Fixture g({width, 860});
        g.f->push(new OnboardingCenterScreen(g.f->context, true), QStringLiteral("/onboarding"));
        QVERIFY(shot(g, QStringLiteral("centre-first-run")));
        g.f->push(new OnboardingCenterScreen(g.f->context, false), QStringLiteral("/onboarding"));
        QVERIFY(shot(g, QStringLiteral("centre")));
        g.f->push(new OnboardingModuleScreen, QStringLiteral("/onboarding/modules"));
        QVERIFY(shot(g, QStringLiteral("modules")));
    }
};

QTEST_MAIN(TestOnboardingLook)
#include "tst_onboarding_look.moc"
