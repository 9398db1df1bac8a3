// The person editor: contact building and legacy columns, tags, the value
// score, relation statistics and rows, dialling, validation, and both save
// paths (a new person with pending relations, an existing person) against
// tallymere-server.

#include "people_fixture.h"
#include "server_process.h"

#include "../features/feature_fixture.h"
#include "../models/json_qtest.h"
#include "controls/app_toast.h"
#include "controls/collapsible_card.h"
#include "controls/form_field.h"
#include "controls/relation_type_field.h"
#include "screens/people/person_detail_logic.h"
#include "screens/people/person_detail_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace People;
using namespace PersonDetailLogic;

// The test table stores contact lists in its columns, and QTest::addColumn and QFETCH find the
// column type through Qt's meta-type system, so the list type has to be known there.
Q_DECLARE_METATYPE(QList<ContactEntry>)

namespace {

// Builds the list in the order given and changes nothing: blanks and empty types reach the tested
// functions as written. Comparisons against it are therefore sensitive to order as well as
// content.
QList<ContactEntry> entries(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QList<ContactEntry> out;
    for (const auto &[type, value] : list)
        out.append({QString::fromUtf8(type), QString::fromUtf8(value)});
    return out;
}

// Reads the toast on show at this moment without waiting, so the caller must first have awaited
// the action that shows it. Tests pass either the editor or the window.
QString lastToast(QWidget *w) { return AppToastHost::of(w)->current().text; }

// Types `text` into the focused-to-be `field` as a keyboard (or an input
// method) does, so the field reports a user edit.
void typeInto(QWidget *field, const QString &text)
{
    field->setFocus();
    // The whole string travels as the text of one key event with no real key code, which lets
    // Chinese text be entered without an input method. A plain setText() would look like a change
    // by the program.
    QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, text, Qt::NoModifier);
}

} // namespace

// Each test runs on a fresh scripted server and fixture. The data-driven tests call the logic
// functions directly, the screen tests push an editor on the fixture's stack, and the tests that
// check what gets stored start a ServerProcess and point the fixture's clients at it instead.
class TstPersonDetailScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> _http;
    // Built from the address of _http, so it has to be created after that server and destroyed
    // before it.
    std::unique_ptr<Fixture> _f;
    // Starts operations that finish only once a dialog is answered, so the test can go on and
    // click in that dialog.
    Runner _run;

private slots:
    void init()
    {
        // The server comes first because the fixture needs its base URL.
        _http = std::make_unique<ScriptedHttpServer>();
        _f = std::make_unique<Fixture>(_http->baseUrl(), QSize(720, 900));
    }
    void cleanup()
    {
        // Reverse of init(): the fixture goes while its server still exists, and emptying the
        // started operations keeps one test's leftovers out of the next.
        _f.reset();
        _run.running.clear();
        _http.reset();
    }

    void contactBuilding_data();
    void contactBuilding();
    void legacyColumnsAndSentContacts();
    void tags_data();
    void tags();
    void valueScore_data();
    void valueScore();
    void relationStatsAndRows();
    void dialling();
    void validationBeforeSaving();
    void addRelationWithoutCandidates();
    void newPersonWithPendingRelations();
    void existingPersonSaved();
    void lateCopyKeepsWhatWasTyped();
    void failedRelationIsANoteOnSuccess();
};

// Qt Test pairs this table with contactBuilding() by name and runs that test once per row.
void TstPersonDetailScreen::contactBuilding_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QList<ContactEntry>>("expected");
    // An empty contacts list does not count as a list, so the columns are used. The address loses
    // its surrounding blanks, and phone comes first although the map names address before it.
    QTest::newRow("legacy columns, phone first")
        << R"({"contacts": [], "address": " 北京 ", "phone": "138"})" << entries({{"phone", "138"}, {"address", "北京"}});
    // The order is fixed as phone, email, wechat, address, whatever the order of the keys in the
    // map.
    QTest::newRow("all four columns in order")
        << R"({"wechat": "wx", "email": "a@b.c", "phone": "1", "address": "x"})"
        << entries({{"phone", "1"}, {"email", "a@b.c"}, {"wechat", "wx"}, {"address", "x"}});
    // Shows how loose list items are read: LANDLINE becomes lower case, an item without a type is
    // a phone, the bare number 12345 becomes a phone with that text, and an item without a value
    // stays with an empty one. The phone column "138" is ignored.
    QTest::newRow("contacts list wins over the columns")
        << R"({"contacts": [{"type": "LANDLINE", "value": "010"}, {"value": "139"}, 12345, {"type": "qq"}], "phone": "138"})"
        << entries({{"landline", "010"}, {"phone", "139"}, {"phone", "12345"}, {"qq", ""}});
    QTest::newRow("nothing") << R"({"name": "x"})" << QList<ContactEntry>{};
}

void TstPersonDetailScreen::contactBuilding()
{
    QFETCH(QString, map);
    QFETCH(QList<ContactEntry>, expected);
    QCOMPARE(buildContacts(Json::parse(map.toStdString())), expected);
    // No map at all, as for a new person, gives an empty list just like a map without contact
    // data.
    QCOMPARE(buildContacts(std::nullopt), QList<ContactEntry>{});
}

// Checks the two forms in which contacts leave the editor: the single-value columns and the full
// list.
void TstPersonDetailScreen::legacyColumnsAndSentContacts()
{
    const QList<ContactEntry> contacts =
        entries({{"landline", "010-1"}, {"phone", "  "}, {"phone", " 139 "}, {"phone", "138"}, {"email", "e@x"},
                 {"qq", "42"}, {"", "77"}});
    // Each column takes the first entry of its type that is not blank, trimmed. For phone, the
    // landline does not match, the entry of two blanks is passed over, " 139 " gives "139", and
    // "138" comes too late.
    const LegacyColumns legacy = contactsToLegacy(contacts);
    QCOMPARE(legacy.phone, QStringLiteral("139"));
    QCOMPARE(legacy.email, QStringLiteral("e@x"));
    // A column without a matching entry is an empty string. The qq entry has no column of its own
    // and survives only in the sent list.
    QCOMPARE(legacy.wechat, QString());
    QCOMPARE(legacy.address, QString());
    // Seven entries go in and six come out: the blank phone is dropped, the others keep their
    // order with values trimmed, and "77" with its empty type is sent as a phone.
    const Json sent = contactsToSend(contacts);
    QCOMPARE(sent, Json::parse(R"([{"type":"landline","value":"010-1"},{"type":"phone","value":"139"},)"
                               R"({"type":"phone","value":"138"},{"type":"email","value":"e@x"},)"
                               R"({"type":"qq","value":"42"},{"type":"phone","value":"77"}])"));
    // A type outside the known ones gets the general input hint, and the type chooser falls back
    // to phone.
    QCOMPARE(contactHint(QStringLiteral("fax")), QStringLiteral("请输入内容"));
    QCOMPARE(chooserType(QStringLiteral("fax")), QStringLiteral("phone"));
}

// The stored column holds JSON source, which is why the text rows carry their own double quotes
// inside the raw string and the absent case is the bare word null.
void TstPersonDetailScreen::tags_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("expected");
    // The text is split at commas and every piece trimmed; the empty piece and the piece "[]" are
    // dropped, which leaves two tags.
    QTest::newRow("text") << R"(" 重要 , 同学,,[] ")" << QStringList{QStringLiteral("重要"), QStringLiteral("同学")};
    // The list is joined to "a,,b,c" and then split like stored text, so the empty item vanishes
    // and "b,c" turns into two tags.
    QTest::newRow("list joined first") << R"(["a", "", "b,c"])" << QStringList{"a", "b", "c"};
    // The word NULL held as text means no tags, not a tag of that name; the same goes for the
    // braces in the next row.
    QTest::newRow("NULL text") << R"("NULL")" << QStringList{};
    QTest::newRow("braces") << R"("{}")" << QStringList{};
    QTest::newRow("absent") << "null" << QStringList{};
}

void TstPersonDetailScreen::tags()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, expected);
    QCOMPARE(parseTags(Json::parse(stored.toStdString())), expected);
}

void TstPersonDetailScreen::valueScore_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("abc") << "abc" << 0;
    // The parser sets no upper limit, and as the next row shows no lower one either, so 150 and -5
    // pass unchanged.
    QTest::newRow("150 is not limited") << "150" << 150;
    QTest::newRow("negative") << "-5" << -5;
    // A decimal is not cut down to 7: text that is not a whole number counts as 0.
    QTest::newRow("decimal") << "7.5" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TstPersonDetailScreen::valueScore()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // Checks the parser alone first, then the same text on its way through saveFields().
    QCOMPARE(parseValueScore(text), expected);
    EditorValues v;
    v.name = QStringLiteral("x");
    v.valueScore = text;
    v.relationType = QStringLiteral("  ");
    // The score is set in the fields even when it is 0. Unreadable text therefore writes 0 over a
    // stored score instead of leaving it alone.
    QCOMPARE(saveFields(v).valueScore, std::optional<int>(expected));
    // A relation type made only of blanks is saved as the default group name.
    QCOMPARE(saveFields(v).myRelationType, std::optional<QString>(QStringLiteral("我的联系人")));
}

// Uses four relations seen from the person "me": two of one type, one where "me" is the related
// side, and one that points to an unknown person and has no type.
void TstPersonDetailScreen::relationStatsAndRows()
{
    const std::vector<Json> relations{
        Json::parse(R"({"id":"r1","person_id":"me","related_person_id":"p2","relation_type":"colleague","importance":3})"),
        Json::parse(R"({"id":"r2","person_id":"p3","related_person_id":"me","relation_type":"朋友","relation_label":"发小"})"),
        Json::parse(R"({"id":"r3","person_id":"me","related_person_id":"gone"})"),
        Json::parse(R"({"id":"r4","person_id":"me","related_person_id":"p2","relation_type":"colleague"})"),
    };
    const QList<RelationStat> stats = relationStats(relations);
    // r1 and r4 add up to colleague 2, r3 counts as other 1, and r2 is left out, so four relations
    // give two entries.
    QCOMPARE(stats.size(), 2);
    QCOMPARE(stats[0].type, QStringLiteral("colleague"));
    QCOMPARE(stats[0].count, 2);
    QCOMPARE(stats[1].type, QStringLiteral("other")); // absent type; "朋友" is not shown
    QCOMPARE(stats[1].count, 1);

    const QHash<QString, QString> names{{"p2", "王五"}, {"p3", "赵六"}};
    QCOMPARE(relationRowText(relations[0], "me", names), QStringLiteral("王五 · 同事"));
    // Here "me" is the related side, so the name comes from person_id p3. The label "发小" is shown
    // in place of the type.
    QCOMPARE(relationRowText(relations[1], "me", names), QStringLiteral("赵六 · 发小"));
    // An id missing from the names map reads as a deleted contact, and a missing type reads as
    // "其他".
    QCOMPARE(relationRowText(relations[2], "me", names), QStringLiteral("已删除联系人 · 其他"));
    QCOMPARE(relationWeightText(relations[0]), QStringLiteral("权重 3"));
    // Without an importance value there is no weight text at all, rather than a weight of 0.
    QCOMPARE(relationWeightText(relations[1]), QString());
    // A pending relation of a new person: the related person is the other end.
    const Json pending = pendingRelation("p3", "", "", 1);
    // A new person has no id yet, so the own id passed in is empty; the lookup must still find the
    // other end.
    QCOMPARE(otherPersonId(pending, QString()), QStringLiteral("p3"));
    QVERIFY(jStr(pending["id"]).startsWith(QStringLiteral("pending_")));
}

void TstPersonDetailScreen::dialling()
{
    auto *editor = _f->push(new PersonDetailScreen(_f->context, Json::parse(R"({"id":"p1","name":"甲","phone":"+86 138-0000-0000"})")));
    // The link keeps the leading plus and the digits and drops the space and the dashes.
    TestWait::await(editor->dial(QStringLiteral("+86 138-0000-0000")));
    QCOMPARE(_f->platform.linkOpener.opened.size(), 1);
    QCOMPARE(_f->platform.linkOpener.opened.first().toString(), QStringLiteral("tel:+8613800000000"));
    TestWait::await(editor->dial(QStringLiteral("无号码")));
    // Text without a digit opens nothing, so the count stays at the one link from the first call.
    QCOMPARE(_f->platform.linkOpener.opened.size(), 1);
    // With no scheme left in the test's link opener the call cannot be placed, and the editor must
    // say so, quoting the number as it was given, blank included.
    _f->platform.linkOpener.schemes.clear();
    TestWait::await(editor->dial(QStringLiteral("010 1234")));
    QCOMPARE(lastToast(editor), QStringLiteral("无法拨号：010 1234"));
}

void TstPersonDetailScreen::validationBeforeSaving()
{
    auto *editor = _f->push(new PersonDetailScreen(_f->context));
    QCOMPARE(editor->title(), QStringLiteral("新增联系人"));
    // The name is still empty here, so saving stops at the validation and leaves its message on
    // the field.
    TestWait::await(editor->save());
    QCOMPARE(editor->nameField()->error(), QStringLiteral("请输入姓名"));
    // A name of blanks passes validation; without a sign-in nothing is sent.
    editor->nameField()->setText(QStringLiteral("  "));
    TestWait::await(editor->save());
    QCOMPARE(lastToast(editor), QStringLiteral("请先登录"));
    QCOMPARE(_http->requests().size(), 0);
    QCOMPARE(_f->stack->depth(), 1); // still open
    // A map without an id is a new person, titled as an existing one.
    auto *noId = new PersonDetailScreen(_f->context, Json::parse(R"({"name":"无编号"})"));
    // The two answers depend on different things: isNew() on whether there is an id, the title on
    // whether a map was passed in.
    QVERIFY(noId->isNew());
    QCOMPARE(noId->title(), QStringLiteral("联系人详情"));
    // This editor was never pushed on the stack, so the test has to delete it itself.
    delete noId;
}

void TstPersonDetailScreen::addRelationWithoutCandidates()
{
    // The service knows one person, the same one the editor is opened on, so nobody is left to
    // relate to.
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({person("me", "我自己")})));
    _http->on("GET", QStringLiteral("/persons/me"), ScriptedHttpServer::json(200, person("me", "我自己")));
    _http->on("GET", QStringLiteral("/person-relations/"), ScriptedHttpServer::json(200, Json::array()));
    _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, Json::array()));
    _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::json(200, Json::array()));
    _f->signIn();
    auto *editor = _f->push(new PersonDetailScreen(_f->context, person("me", "我自己")));
    // The candidates must be loaded before the dialog is asked for, since the dialog shown depends
    // on them.
    TestWait::await(editor->loadAllPersons());
    // Started rather than awaited: the operation ends only when the dialog is closed, and the test
    // has to do the closing.
    auto pending = _run.start(editor->showAddRelationDialog());
    ModalOverlay *dialog = nullptr;
    // The assignment sits inside the macro, so the lookup is repeated until the overlay exists and
    // its pointer is kept for the lines below. The same pattern is used wherever a dialog is
    // expected.
    QTRY_VERIFY((dialog = openOverlay(_f->window.get())));
    QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("noCandidatesDialog")));
    QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text().startsWith(QStringLiteral("需要至少两位联系人")));
    // "去添加联系人" closes the dialog and the editor.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("goAddButton")), Qt::LeftButton);
    QTRY_VERIFY(pending.done());
    QTRY_COMPARE(_f->stack->depth(), 1);
}

// Follows a new person from the empty editor to the service: fields, contacts, a tag and two
// relations are held in the editor, go out with save(), and are then read back.
void TstPersonDetailScreen::newPersonWithPendingRelations()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const Features::SignedIn user = Features::signUp(server.baseUrl(), QStringLiteral("editor_new"));
    // Turns the fixture's clients from the scripted server to the real one. The token is set on
    // its own because the two persons below are created before the fixture signs in.
    _f->persons.setBaseUrl(server.baseUrl());
    _f->tasks.setBaseUrl(server.baseUrl());
    _f->money.setBaseUrl(server.baseUrl());
    _f->account.setToken(user.token);
    PersonFields a;
    a.name = QStringLiteral("老同学");
    const QString aId = jStr(TestWait::await(_f->persons.createPerson(a, user.userId))["id"]);
    PersonFields b;
    b.name = QStringLiteral("老板");
    const QString bId = jStr(TestWait::await(_f->persons.createPerson(b, user.userId))["id"]);
    _f->signIn(user.token, user.userId);

    auto *editor = _f->push(new PersonDetailScreen(_f->context));
    // The editor loads the persons in the background; the dialog further down needs both of them
    // as candidates.
    QTRY_COMPARE(editor->allPersons().size(), 2);
    editor->nameField()->setText(QStringLiteral("新朋友"));
    // The trailing blank is deliberate: the check after saving expects it to be stored, so this
    // field is not trimmed.
    editor->companyField()->setText(QStringLiteral("星云 "));
    editor->addContact();
    editor->setContactValue(0, QStringLiteral("13800000000"));
    editor->addContact();
    // The first contact keeps the type it was added with, which is later found stored as the
    // phone; only the second is changed.
    editor->setContactType(1, QStringLiteral("landline"));
    editor->setContactValue(1, QStringLiteral("010-88886666"));
    QVERIFY(!editor->addTag(QStringLiteral("   ")));
    QVERIFY(editor->addTag(QStringLiteral("同学")));
    // A repeated tag is accepted with true but not added a second time, unlike the blank one,
    // which is refused.
    QVERIFY(editor->addTag(QStringLiteral("同学")));
    QCOMPARE(editor->tags(), QStringList{QStringLiteral("同学")});

    // The add-relation dialog for a new person keeps the relation pending.
    auto dialogDone = _run.start(editor->showAddRelationDialog());
    ModalOverlay *dialog = nullptr;
    QTRY_VERIFY((dialog = openOverlay(_f->window.get())));
    auto *personCombo = dialog->findChild<QComboBox *>(QStringLiteral("relationPersonCombo"));
    QCOMPARE(personCombo->count(), 2);
    // Picks the person by the id kept in the item data, so the test does not rely on the order of
    // the candidates.
    personCombo->setCurrentIndex(personCombo->findData(aId));
    QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("relationTypeCombo"))->currentText(), QStringLiteral("朋友"));
    // Typed with blanks on both sides; the stored label at the end of the test has none.
    dialog->findChild<QLineEdit *>(QStringLiteral("relationLabelField"))->setText(QStringLiteral(" 大学室友 "));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
    QTRY_VERIFY(dialogDone.done());
    QCOMPARE(lastToast(editor), QStringLiteral("已添加，保存后生效"));
    // A pending relation without a type is sent as "friend".
    editor->addPendingRelation(bId, QString(), QString());
    QCOMPARE(editor->pendingRelations().size(), size_t(2));
    saveShot(editor->findChild<QWidget *>(QStringLiteral("personDetailForm")), QStringLiteral("editor_new_pending"));

    QSignalSpy created(&_f->provider, &PersonProvider::changed);
    TestWait::await(editor->save());
    QCOMPARE(lastToast(_f->window.get()), QStringLiteral("联系人及人脉关系已添加"));
    QTRY_COMPARE(_f->stack->depth(), 1);
    // The two persons made directly through the client are not counted, so this stays at 1 for the
    // one made by the editor.
    QCOMPARE(_f->provider.createdCount(), 1);

    // What the service holds now.
    const QList<Person> all = TestWait::await(_f->persons.getPersons(1, 50, user.userId));
    // The service chose the id of the new person, so it has to be found by name.
    const auto it = std::find_if(all.begin(), all.end(), [](const Person &p) { return p.name() == QStringLiteral("新朋友"); });
    QVERIFY(it != all.end());
    QCOMPARE(it->company(), QStringLiteral("星云 "));
    // The editor held contact entries only; the phone column is derived from the first phone among
    // them.
    QCOMPARE(it->phone(), QStringLiteral("13800000000"));
    QCOMPARE(it->contactEntries().size(), 2);
    QCOMPARE(it->tags(), QStringList{QStringLiteral("同学")});
    const QList<PersonRelation> relations = TestWait::await(_f->persons.getPersonRelations(it->id()));
    QCOMPARE(relations.size(), 2);
    // Relations are compared as a set of "id/type/label" texts, so the order in which the service
    // returns them does not matter.
    QSet<QString> seen;
    for (const PersonRelation &r : relations) {
        // The pending relations had no person id to use; once stored they carry the id given to
        // the new person.
        QCOMPARE(r.personId(), it->id());
        seen.insert(r.relatedPersonId() + QLatin1Char('/') + r.relationType() + QLatin1Char('/') + r.relationLabel());
    }
    // The second text ends in a slash because that relation has an empty label.
    QCOMPARE(seen, (QSet<QString>{aId + QStringLiteral("/朋友/大学室友"), bId + QStringLiteral("/friend/")}));
}

// Opens a stored person that has one relation, changes some fields, saves, and compares what the
// service then holds.
void TstPersonDetailScreen::existingPersonSaved()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const Features::SignedIn user = Features::signUp(server.baseUrl(), QStringLiteral("editor_old"));
    _f->persons.setBaseUrl(server.baseUrl());
    _f->tasks.setBaseUrl(server.baseUrl());
    _f->money.setBaseUrl(server.baseUrl());
    _f->account.setToken(user.token);
    PersonFields a;
    a.name = QStringLiteral("张三");
    a.phone = QStringLiteral("13900000000");
    a.address = QStringLiteral("上海");
    a.tags = QStringLiteral("客户");
    a.myRelationType = QStringLiteral("客户");
    const Json created = TestWait::await(_f->persons.createPerson(a, user.userId));
    const QString id = jStr(created["id"]);
    PersonFields b;
    b.name = QStringLiteral("李四");
    const QString otherId = jStr(TestWait::await(_f->persons.createPerson(b, user.userId))["id"]);
    // The label comes before the type in this call; the row checked below shows "表哥", since a
    // label is preferred to the type.
    TestWait::await(_f->persons.createRelation(id, otherId, QStringLiteral("表哥"), QStringLiteral("relative")));
    _f->signIn(user.token, user.userId);

    auto *editor = _f->push(new PersonDetailScreen(_f->context, created));
    QCOMPARE(editor->title(), QStringLiteral("联系人详情"));
    QCOMPARE(editor->contacts().size(), 2); // phone, then address, from the columns
    QCOMPARE(editor->contacts().first().type, QStringLiteral("phone"));
    // The relations arrive after the editor is shown, so this and the two loading flags are waited
    // for.
    QTRY_COMPARE(editor->relations().size(), size_t(1));
    QTRY_VERIFY(!editor->linkedLoading());
    QTRY_VERIFY(!editor->relationsLoading());
    auto *relationText = editor->findChild<QLabel *>(QStringLiteral("relationText"));
    QTRY_VERIFY(relationText);
    QCOMPARE(relationText->text(), QStringLiteral("李四 · 表哥"));
    QTRY_VERIFY(editor->findChild<QWidget *>(QStringLiteral("linkedTasksCard")));
    auto *relationCard = editor->findChild<CollapsibleCard *>(QStringLiteral("relationCard"));
    QVERIFY(!relationCard->isExpanded()); // collapsed at first for an existing person
    relationCard->setExpanded(true);
    // Lets the expanded card be laid out before the pictures are taken.
    QCoreApplication::processEvents();
    saveShot(_f->window.get(), QStringLiteral("editor_existing"));
    saveShot(editor->findChild<QWidget *>(QStringLiteral("personDetailForm")), QStringLiteral("editor_existing_full"));

    editor->titleField()->setText(QStringLiteral("经理"));
    editor->valueScoreField()->setText(QStringLiteral("abc"));
    // The editor takes this as one tag; the comma matters only when the stored text is split
    // again.
    QVERIFY(editor->addTag(QStringLiteral("老友,饭搭子")));
    editor->addContact();
    editor->setContactValue(2, QStringLiteral("   ")); // dropped on save
    editor->setRelationType(QStringLiteral("朋友"));
    TestWait::await(editor->save());
    QCOMPARE(lastToast(_f->window.get()), QStringLiteral("保存成功"));
    QTRY_COMPARE(_f->stack->depth(), 1);

    const std::optional<Json> stored = TestWait::await(_f->persons.getPerson(id));
    QVERIFY(stored);
    const Person p(*stored);
    QCOMPARE(p.title(), QStringLiteral("经理"));
    QCOMPARE(p.myRelationType(), QStringLiteral("朋友"));
    // Compared as text so that the check does not depend on the JSON type of the stored score. The
    // typed "abc" has become 0.
    QCOMPARE(jsonTextForm(p.value("value_score")), QStringLiteral("0"));
    // The editor held three contacts; the phone and the address remain.
    QCOMPARE(p.contactEntries().size(), 2);
    // The tag holding a comma became two tags once saved and read again.
    QCOMPARE(parseTags(p.value("tags")), (QStringList{QStringLiteral("客户"), QStringLiteral("老友"), QStringLiteral("饭搭子")}));
}

void TstPersonDetailScreen::lateCopyKeepsWhatWasTyped()
{
    // The editor opens on the list's copy; the service's fresh copy comes
    // later, after the user started typing.
    Json listed = person("p1", "张三", "客户", "旧公司", "职员");
    listed["notes"] = "旧备注";
    listed["tags"] = "客户";
    // The first answer equals the listed copy, so the editor's opening request cannot change a
    // field before the typing starts.
    _http->on("GET", QStringLiteral("/persons/p1"), ScriptedHttpServer::json(200, listed));
    _http->on("GET", QStringLiteral("/person-relations/"), ScriptedHttpServer::json(200, Json::array()));
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({listed})));
    _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, Json::array()));
    _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::json(200, Json::array()));
    _f->signIn();
    auto *editor = _f->push(new PersonDetailScreen(_f->context, listed));
    // Waits until the opening request has reached the server, so it gets the old copy and not the
    // fresh one set up further down.
    QTRY_VERIFY(_http->count("GET", QStringLiteral("/persons/p1")) >= 1);
    QTRY_VERIFY(!editor->relationsLoading());

    // With the old name selected, the typed text replaces it instead of being added to it.
    editor->nameField()->lineEdit()->selectAll();
    typeInto(editor->nameField()->lineEdit(), QStringLiteral("张三丰"));
    // A new tag is typed under its caption, which stays once the hint goes.
    editor->showTagInput();
    auto *tagInput = editor->findChild<QLineEdit *>(QStringLiteral("tagInput"));
    typeInto(tagInput, QStringLiteral("武当"));
    const QList<QLabel *> captions = editor->findChild<QWidget *>(QStringLiteral("tagInputRow"))->findChildren<QLabel *>();
    QVERIFY(std::any_of(captions.cbegin(), captions.cend(), [](QLabel *l) {
        return l->isVisible() && l->text() == QStringLiteral("添加标签");
    }));
    saveShot(editor->findChild<QWidget *>(QStringLiteral("personDetailForm")), QStringLiteral("editor_tag_label"));
    // Return turns the typed text into a tag.
    QTest::keyClick(tagInput, Qt::Key_Return);
    // Moves to the end so that the plus sign lands behind the old notes.
    editor->notesField()->moveCursor(QTextCursor::End);
    typeInto(editor->notesField(), QStringLiteral("+"));

    // Differs from the listed copy in every field checked below, so a kept value and a refreshed
    // one cannot be confused.
    Json fresh = person("p1", "张三（服务端）", "朋友", "新公司", "经理");
    fresh["notes"] = "服务端备注";
    fresh["tags"] = "同事";
    fresh["phone"] = "13900000000";
    // Setting the route again replaces its earlier answer.
    _http->on("GET", QStringLiteral("/persons/p1"), ScriptedHttpServer::json(200, fresh));
    TestWait::await(editor->refreshFromService());

    // What was typed stays ...
    QCOMPARE(editor->nameField()->text(), QStringLiteral("张三丰"));
    // One added tag protects the whole list: "客户" from the old copy stays, and "同事" from the fresh
    // copy is not merged in.
    QCOMPARE(editor->tags(), (QStringList{QStringLiteral("客户"), QStringLiteral("武当")}));
    QCOMPARE(editor->notesField()->toPlainText(), QStringLiteral("旧备注+"));
    // ... and the fields left alone take the fresh values.
    QCOMPARE(editor->companyField()->text(), QStringLiteral("新公司"));
    QCOMPARE(editor->titleField()->text(), QStringLiteral("经理"));
    QCOMPARE(editor->relationType(), QStringLiteral("朋友"));
    // The listed copy had no contact data, so this entry comes from the fresh phone column.
    QCOMPARE(editor->contacts().size(), 1);
    QCOMPARE(editor->contacts().first().value, QStringLiteral("13900000000"));
}

// The person and its relations are saved in separate steps, so a relation may fail after the
// person has been created; this must not look like a failed save.
void TstPersonDetailScreen::failedRelationIsANoteOnSuccess()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const Features::SignedIn user = Features::signUp(server.baseUrl(), QStringLiteral("editor_note"));
    _f->persons.setBaseUrl(server.baseUrl());
    _f->tasks.setBaseUrl(server.baseUrl());
    _f->money.setBaseUrl(server.baseUrl());
    _f->signIn(user.token, user.userId);

    auto *editor = _f->push(new PersonDetailScreen(_f->context));
    editor->nameField()->setText(QStringLiteral("新同事"));
    // The service knows no person with this id, which makes storing the relation fail.
    editor->addPendingRelation(QStringLiteral("no-such-person"), QStringLiteral("同事"), QString());
    TestWait::await(editor->save());
    const AppToastMessage shown = AppToastHost::of(_f->window.get())->current();
    // Only the beginning is compared, because the reason for the failure follows the colon.
    QVERIFY2(shown.text.startsWith(QStringLiteral("联系人已添加，但有 1 条关系保存失败：")), qPrintable(shown.text));
    // Builds a success message for comparison: the note must have the same background as an
    // ordinary success toast.
    QCOMPARE(shown.background, AppToastHost::messageFor(QStringLiteral("x"), {.success = true}).background);
    QTRY_COMPARE(_f->stack->depth(), 1);
}

// Supplies main() with a QApplication. The include after it is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstPersonDetailScreen)
#include "tst_person_detail_screen.moc"
