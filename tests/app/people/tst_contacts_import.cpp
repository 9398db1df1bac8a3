// Contacts import: address-book contacts (vCard files read by the desktop's
// contacts plug-in) turned into person maps, the reads with ever fewer
// fields, the picker's permission outcomes, search, selection and marks,
// and the import from the people tab with its messages.

#include "people_fixture.h"
#include "server_process.h"

#include "../features/feature_fixture.h"
#include "../models/json_qtest.h"
#include "controls/app_toast.h"
#include "screens/people/contacts_picker_screen.h"
#include "screens/people/person_list_model.h"
#include "services/native_contacts_service.h"
#include "plugins/vcard_parser.h"

#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace People;

namespace {

Contact contact(const QString &id, const QString &name, QStringList phones = {}, QString company = {},
                QList<ContactRelation> relations = {})
{
    Contact c;
    c.identifier = id;
    c.displayName = name;
    c.phones = std::move(phones);
    c.emails = {name + QStringLiteral("@mail.cn")};
    c.organization = std::move(company);
    // Reads c.organization rather than company, which was moved from on the line above and no
    // longer has a dependable value.
    c.jobTitle = c.organization.isEmpty() ? QString() : QStringLiteral("总监");
    c.relations = std::move(relations);
    return c;
}

// Keeps the order and the empty names, so comparing the result checks the sequence of contacts as
// well as who is among them.
QStringList namesOf(const QList<Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out << c.displayName;
    return out;
}

} // namespace

// Each test function, and each row of a data-driven one, runs between init() and cleanup(), so
// changes to the fake address book or the scripted replies don't reach the next run. Tests either
// open the picker directly or go through the people list, which opens it itself.
class TstContactsImport : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> _http;
    // Built with the base URL of _http, so the HTTP server has to exist first.
    std::unique_ptr<Fixture> _f;
    Runner _run;

    // Opens the picker on its own, without a people list behind it. The names are those of persons
    // already held; contacts with such a name can't be ticked.
    ContactsPickerScreen *openPicker(QSet<QString> names)
    {
        auto *picker = _f->push(new ContactsPickerScreen(std::move(names)), QStringLiteral("/contacts/pick"));
        return picker;
    }

private slots:
    void init()
    {
        _http = std::make_unique<ScriptedHttpServer>();
        _f = std::make_unique<Fixture>(_http->baseUrl(), QSize(480, 760));
        // The tests address these five by index, so their order matters: 0 has a company and a
        // spouse relation, 1 is the one used as already held, 2 has no phone and a relation label
        // of its own, 3 has no name, and 4 has no identifier and so can't be selected.
        _f->platform.contacts.contacts = {
            contact("c1", "王小明", {"138 0000 1111"}, "星云科技", {{"spouse", "李红", {}}}),
            contact("c2", "张三", {"13912345678"}),
            contact("c3", "Alice", {}, {}, {{"custom", "x", "发小"}}),
            contact("c4", "", {"100"}),
            contact("", "无编号", {"101"}),
        };
    }
    void cleanup()
    {
        // The screens and services go first, then the coroutine tasks kept by the runner, and the
        // HTTP server last, after the fixture that was given its address. The runner is a member
        // of the test object, so without clear() its tasks would pile up from one test to the
        // next.
        _f.reset();
        _run.running.clear();
        _http.reset();
    }

    void relationLabels_data();
    void relationLabels();
    void vcardContactsToPersonMaps();
    void readsWithFewerFields();
    void permissionOutcomes_data();
    void permissionOutcomes();
    void settingsOpenedThenLoadedAgain();
    void searchSelectAndConfirm();
    void importFromTheList();
    void importThatImportsNobodyAndFailures();
};

// Covers three outcomes: a known label gives its type, "other" and "custom" give none, and a label
// that isn't known, such as "neighbour", gives "其他". "domestic partner" is tried with and without
// the space.
void TstContactsImport::relationLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("type"); // "" = none
    QTest::newRow("friend") << "friend" << QStringLiteral("朋友");
    QTest::newRow("manager") << "manager" << QStringLiteral("同事");
    QTest::newRow("assistant") << "assistant" << QStringLiteral("同事");
    QTest::newRow("partner") << "partner" << QStringLiteral("合作伙伴");
    QTest::newRow("spouse") << "spouse" << QStringLiteral("亲属");
    QTest::newRow("mother-in-law") << "mother-in-law" << QStringLiteral("亲属");
    QTest::newRow("domestic partner") << "domestic partner" << QStringLiteral("亲属");
    QTest::newRow("Apple style kind") << "domesticpartner" << QStringLiteral("亲属");
    QTest::newRow("other") << "other" << QString();
    QTest::newRow("custom") << "custom" << QString();
    QTest::newRow("unknown kind") << "neighbour" << QStringLiteral("其他");
}

void TstContactsImport::relationLabels()
{
    QFETCH(QString, label);
    QFETCH(QString, type);
    // An absent mapping is turned into an empty string, so one comparison serves both kinds of
    // row.
    const std::optional<QString> mapped = NativeContactsService::_mapRelationLabel(label);
    QCOMPARE(mapped.value_or(QString()), type);
    // The same label is sent through the whole conversion. Where nothing was mapped the person map
    // falls back to "我的联系人": "manager" gives "同事", while "other" gives the fallback.
    Contact c = contact("x", "某人", {}, {}, {{label, "y", {}}});
    QCOMPARE(jStr(NativeContactsService::contactToPersonMap(c)["my_relation_type"]),
             type.isEmpty() ? QStringLiteral("我的联系人") : type);
}

void TstContactsImport::vcardContactsToPersonMaps()
{
    // The shared prefix, item1 or item2, ties an X-ABRELATEDNAMES line to the X-ABLabel that names
    // the relation. The first label is one of Apple's built-in ones in its _$!<...>!$_ wrapping,
    // the last is free text, and the 4.0 card uses RELATED with a TYPE instead.
    const QByteArray vcf = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王小明\r\nTEL;TYPE=CELL:138 0000 1111\r\n"
                           "TEL:010-1\r\nEMAIL:xm@example.cn\r\nORG:星云科技;研发部\r\nTITLE:总监\r\n"
                           "item1.X-ABRELATEDNAMES:李红\r\nitem1.X-ABLabel:_$!<Spouse>!$_\r\nUID:abc-1\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\r\nTEL:139\r\nRELATED;TYPE=friend:text:张三\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:老周\r\nitem2.X-ABRELATEDNAMES:小周\r\nitem2.X-ABLabel:发小\r\nEND:VCARD\r\n";
    const VCardReadResult read = parseVCards(vcf);
    // The second card has an empty FN and is still counted; a missing name doesn't drop a contact.
    QCOMPARE(read.contacts.size(), 3);
    const Json first = NativeContactsService::contactToPersonMap(read.contacts[0]);
    // A person holds one value per field: of the two TEL lines the first is used, and of ORG only
    // the part before the semicolon, so "研发部" is left out. The UID doesn't enter the map either.
    QCOMPARE(first, Json::parse(R"({"name":"王小明","phone":"138 0000 1111","email":"xm@example.cn",)"
                                R"("company":"星云科技","title":"总监","category":"other","tags":[],)"
                                R"("my_relation_type":"亲属"})"));
    // Compared as a vector, so the order of the keys is checked too.
    QCOMPARE(Features::keysOf(first), (std::vector<std::string>{"name", "phone", "email", "company", "title",
                                                                 "category", "tags", "my_relation_type"}));
    const Json second = NativeContactsService::contactToPersonMap(read.contacts[1]);
    // The placeholder for the empty FN is put in by the conversion to a person map.
    QCOMPARE(jStr(second["name"]), QStringLiteral("未知"));
    QCOMPARE(jStr(second["my_relation_type"]), QStringLiteral("朋友"));
    QCOMPARE(jStr(second["email"]), QString());
    const Json third = NativeContactsService::contactToPersonMap(read.contacts[2]);
    QCOMPARE(jStr(third["my_relation_type"]), QStringLiteral("我的联系人")); // a label of the user's own
}

// getContacts() starts with the fullest group of fields and asks for a smaller one after each
// failure; the first read that succeeds is the result. Only when the read with ContactFields::None
// fails as well does the caller get an exception.
void TstContactsImport::readsWithFewerFields()
{
    NativeContactsService service(&_f->platform.contacts);
    QList<ContactFields> asked;
    // Takes the place of the real read and notes each group asked for. Being a coroutine, it keeps
    // a thrown exception in its task, and the service meets it when it awaits the read.
    service.setReader([&asked, this](ContactFields fields) -> QCoro::Task<QList<Contact>> {
        asked << fields;
        // Refuses the two larger groups, so the third attempt is the first to return contacts.
        if (fields != ContactFields::PhonesOnly)
            throw std::runtime_error("field group refused");
        QList<Contact> out;
        // Cuts each contact down to the group asked for, as a real limited read would: the first
        // contact keeps its phone but loses its email, company and relations.
        for (const Contact &c : _f->platform.contacts.contacts)
            out << NativeContactsService::_restrict(c, fields);
        co_return out;
    });
    const QList<Contact> read = TestWait::await(service.getContacts());
    QCOMPARE(asked, (QList<ContactFields>{ContactFields::PhonesEmailsOrganizationsRelations,
                                          ContactFields::PhonesEmailsOrganizations, ContactFields::PhonesOnly}));
    QCOMPARE(read.first().phones, QStringList{QStringLiteral("138 0000 1111")});
    QVERIFY(read.first().emails.isEmpty());
    QVERIFY(read.first().organization.isEmpty());
    // This contact has a spouse relation in the address book, but the phones-only read dropped it,
    // so the type is the fallback and not "亲属".
    QCOMPARE(jStr(NativeContactsService::contactToPersonMap(read.first())["my_relation_type"]), QStringLiteral("我的联系人"));

    // All four fail: the last failure is carried.
    service.setReader([](ContactFields fields) -> QCoro::Task<QList<Contact>> {
        // Only the read with no field group throws "last", so finding that word in the message
        // shows that the final attempt's error is the one carried. The co_return below is never
        // reached, but it makes the lambda a coroutine.
        throw std::runtime_error(fields == ContactFields::None ? "last" : "earlier");
        co_return {};
    });
    try {
        TestWait::await(service.getContacts());
        // Reached only if getContacts() returns normally, which would mean that the failure was
        // swallowed.
        QFAIL("no failure");
    } catch (const NativeContactsException &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("NativeContactsException(cause: last)"));
    }
    // Through the store: an unreadable address book fails all four reads.
    NativeContactsService plain(&_f->platform.contacts);
    // The permission is set as already granted, so the failure that follows comes from the reads
    // and not from a refusal.
    _f->platform.contacts.permission = ContactsPermission::Granted;
    _f->platform.contacts.failReads = true;
    QVERIFY_THROWS_EXCEPTION(NativeContactsException, TestWait::await(plain.getContacts()));
}

void TstContactsImport::permissionOutcomes_data()
{
    // The permission travels as an int and is cast back to ContactsPermission in the test. Only
    // the restricted row leads to the system settings; after a plain denial or a failed read the
    // user can simply try again.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("failReads");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("button");
    QTest::newRow("denied") << int(ContactsPermission::Denied) << false
                            << QStringLiteral("需要通讯录权限才能导入联系人") << QStringLiteral("重试");
    QTest::newRow("restricted") << int(ContactsPermission::Restricted) << false
                                << QStringLiteral("通讯录权限已被拒绝，请到系统设置里开启") << QStringLiteral("打开设置");
    QTest::newRow("unreadable") << int(ContactsPermission::Granted) << true << QStringLiteral("读取通讯录失败，请重试")
                                << QStringLiteral("重试");
}

void TstContactsImport::permissionOutcomes()
{
    QFETCH(int, answer);
    QFETCH(bool, failReads);
    QFETCH(QString, error);
    QFETCH(QString, button);
    // Both values must be in place before the picker is opened, since it starts loading without
    // further prompting.
    _f->platform.contacts.answer = ContactsPermission(answer);
    _f->platform.contacts.failReads = failReads;
    ContactsPickerScreen *picker = openPicker({});
    QTRY_VERIFY(!picker->isLoading());
    QCOMPARE(picker->errorText().value_or(QString()), error);
    QVERIFY(picker->errorButton()->isVisible());
    QCOMPARE(picker->errorButton()->text(), button);
    QVERIFY(!picker->selectAllButton()->isVisible());
    // "重试" asks again and succeeds once allowed.
    if (button == QStringLiteral("重试")) {
        _f->platform.contacts.answer = ContactsPermission::Granted;
        _f->platform.contacts.failReads = false;
        QTest::mouseClick(picker->errorButton(), Qt::LeftButton);
        // All five are listed, including the contact without a name and the one without an
        // identifier, and the earlier error text is gone.
        QTRY_COMPARE(picker->allContacts().size(), 5);
        QVERIFY(!picker->errorText());
    }
}

void TstContactsImport::settingsOpenedThenLoadedAgain()
{
    _f->platform.contacts.permission = ContactsPermission::Restricted;
    ContactsPickerScreen *picker = openPicker({});
    // Waits until the restriction has been noticed before the answer is changed; otherwise the
    // first load could already succeed and there would be no settings button to press.
    QTRY_VERIFY(picker->settingsNeeded());
    // The settings grant it (the fake lifts the restriction when asked).
    _f->platform.contacts.answer = ContactsPermission::Granted;
    QTest::mouseClick(picker->errorButton(), Qt::LeftButton);
    // One click is enough: the contacts are loaded again without a second press.
    QTRY_COMPARE(picker->allContacts().size(), 5);
    QCOMPARE(_f->platform.contacts.settingsOpened, 1);
}

void TstContactsImport::searchSelectAndConfirm()
{
    _f->platform.contacts.answer = ContactsPermission::Granted;
    ContactsPickerScreen *picker = openPicker({QStringLiteral("张三")});
    QTRY_COMPARE(picker->allContacts().size(), 5);
    QCOMPARE(picker->selectAllButton()->text(), QStringLiteral("全选"));

    // Already imported (same name) and unidentified contacts cannot be ticked.
    picker->toggleSelection(picker->allContacts()[1]);
    picker->toggleSelection(picker->allContacts()[4]);
    QVERIFY(picker->selectedIds().isEmpty());
    QVERIFY(!picker->importButton()->isVisible());

    // Search by part of a phone number, and by name ignoring case.
    picker->searchField()->setText(QStringLiteral("0000"));
    QCOMPARE(namesOf(picker->shownContacts()), QStringList{QStringLiteral("王小明")});
    picker->searchField()->setText(QStringLiteral("aLi"));
    QCOMPARE(namesOf(picker->shownContacts()), QStringList{QStringLiteral("Alice")});
    picker->searchField()->setText(QStringLiteral("nobody"));
    QVERIFY(picker->shownContacts().isEmpty());
    QVERIFY(picker->findChild<QLabel *>(QStringLiteral("contactsNoMatch"))->isVisible());

    // "全选" on a filtered list takes only the shown, not imported contacts.
    picker->searchField()->setText(QStringLiteral("1"));
    QCOMPARE(namesOf(picker->shownContacts()),
             (QStringList{QStringLiteral("王小明"), QStringLiteral("张三"), QString(), QStringLiteral("无编号")}));
    picker->selectAll();
    QCOMPARE(picker->selectedIds(), (QStringList{QStringLiteral("c1"), QStringLiteral("c4")}));
    picker->selectAll(); // all candidates held: removed again
    QVERIFY(picker->selectedIds().isEmpty());
    // Selected once more so that clearing the search can show that a selection outlives the
    // filter. Adding Alice makes three; the total of five in the label also counts contacts that
    // can't be selected.
    picker->selectAll();
    picker->searchField()->clear();
    QCOMPARE(picker->shownContacts().size(), 5);
    picker->toggleSelection(picker->allContacts()[2]);
    QVERIFY(picker->importButton()->isVisible());
    QCOMPARE(picker->importButton()->text(), QStringLiteral("导入 3 人"));
    QCOMPARE(picker->findChild<QLabel *>(QStringLiteral("contactsSelectedCount"))->text(), QStringLiteral("已选择 3 / 5 人"));
    saveShot(_f->window.get(), QStringLiteral("contacts_picker"));

    // Confirming returns the person maps in the order of all contacts.
    const std::vector<Json> chosen = picker->chosenPersons();
    QCOMPARE(chosen.size(), size_t(3));
    QCOMPARE(jStr(chosen[0]["name"]), QStringLiteral("王小明"));
    QCOMPARE(jStr(chosen[1]["name"]), QStringLiteral("Alice"));
    QCOMPARE(jStr(chosen[2]["name"]), QStringLiteral("未知"));
    // Fetched before confirm(), which takes the picker off the stack; afterwards the result is
    // read through the slot without touching the picker.
    const auto slot = picker->resultSlot();
    picker->confirm();
    QTRY_COMPARE(_f->stack->depth(), 1);
    QVERIFY(slot->has_value());
    QCOMPARE((*slot)->size(), size_t(3));
}

void TstContactsImport::importFromTheList()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const Features::SignedIn user = Features::signUp(server.baseUrl(), QStringLiteral("import_user"));
    // The fixture was built on the scripted server; from here the person service talks to the real
    // one. Address and token must both be set before createPerson() is called.
    _f->persons.setBaseUrl(server.baseUrl());
    _f->account.setToken(user.token);
    PersonFields held;
    held.name = QStringLiteral("张三");
    // Created before the list opens, so that its first load already contains "张三" and the picker
    // can mark the contact of that name as held.
    TestWait::await(_f->persons.createPerson(held, user.userId));
    _f->signIn(user.token, user.userId);
    _f->platform.contacts.answer = ContactsPermission::Granted;

    PersonListScreen *list = _f->push(new PersonListScreen(_f->context), QStringLiteral("/people"));
    QTRY_COMPARE(list->model()->persons().size(), 1);
    // Taken after the person above was created, so the later difference comes from the import
    // alone.
    const int createdBefore = _f->provider.createdCount();
    QTest::mouseClick(list->importButton(), Qt::LeftButton);
    ContactsPickerScreen *picker = nullptr;
    // The cast is repeated until the current page is the picker, because the page need not be
    // there right after the click.
    QTRY_VERIFY((picker = qobject_cast<ContactsPickerScreen *>(_f->stack->currentPage())));
    QTRY_COMPARE(picker->allContacts().size(), 5);
    QVERIFY(picker->isImported(picker->allContacts()[1])); // "张三" is held already
    picker->toggleSelection(picker->allContacts()[0]);
    picker->toggleSelection(picker->allContacts()[2]);
    QTest::mouseClick(picker->importButton(), Qt::LeftButton);

    QTRY_COMPARE(AppToastHost::of(list)->current().text, QStringLiteral("导入成功 2 人，跳过重复 0 人"));
    QTRY_COMPARE(list->model()->persons().size(), 3);
    // Two persons were imported, but the provider counts the import as one creation.
    QCOMPARE(_f->provider.createdCount(), createdBefore + 1);
    QStringList names;
    // Name and relation type are joined and then sorted, so the order of the list doesn't matter.
    // "张三" was created without a relation type, hence nothing after the slash.
    for (const Person &p : list->model()->persons())
        names << p.name() + QLatin1Char('/') + p.myRelationType();
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Alice/我的联系人"), QStringLiteral("张三/"),
                                 QStringLiteral("王小明/亲属")}));
}

void TstContactsImport::importThatImportsNobodyAndFailures()
{
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({person("a", "张三")})));
    // Two contacts will be sent while this reply speaks of three duplicates, so the 3 in the
    // message can only come from the reply.
    _http->on("POST", QStringLiteral("/persons/import"),
              ScriptedHttpServer::json(200, Json{{"imported", 0}, {"skipped_duplicates", 3}, {"records", Json::array()}}));
    _f->signIn();
    _f->platform.contacts.answer = ContactsPermission::Granted;
    PersonListScreen *list = _f->push(new PersonListScreen(_f->context), QStringLiteral("/people"));
    QTRY_COMPARE(list->model()->persons().size(), 1);

    // Copied before a picker has read the list, so pickTwo can put back all five contacts each
    // time.
    const QList<Contact> book = _f->platform.contacts.contacts;
    // Plays the user's part while importContacts() is waiting: finds the picker, waits for its
    // contacts and confirms two of them. A failing check in here returns from the lambda only, not
    // from the test function.
    const auto pickTwo = [this, book] {
        // The double's readAll() gives its list away (QCoro 0.8 moves from a
        // co_returned member), so each picker gets a fresh copy.
        _f->platform.contacts.contacts = book;
        ContactsPickerScreen *picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<ContactsPickerScreen *>(_f->stack->currentPage())));
        QTRY_VERIFY(!picker->isLoading());
        QVERIFY2(!picker->errorText(), qPrintable(picker->errorText().value_or(QString())));
        QCOMPARE(picker->allContacts().size(), 5);
        // Indexes 0 and 2 can be selected; index 1 is "张三", whom the scripted list already holds.
        picker->toggleSelection(picker->allContacts()[0]);
        picker->toggleSelection(picker->allContacts()[2]);
        picker->confirm();
    };
    const int createdBefore = _f->provider.createdCount();
    const int loadsBefore = int(_http->requestsFor("GET", QStringLiteral("/persons/")).size());
    // Started in the background because the import finishes only once the picker is closed;
    // awaiting it here would leave nobody to operate the picker.
    auto first = _run.start(list->importContacts());
    pickTwo();
    QTRY_VERIFY(first.done());
    QCOMPARE(AppToastHost::of(list)->current().text, QStringLiteral("导入成功 0 人，跳过重复 3 人"));
    // With nobody imported the provider reports no creation, yet the list is fetched again.
    QCOMPARE(_f->provider.createdCount(), createdBefore);
    QVERIFY(_http->requestsFor("GET", QStringLiteral("/persons/")).size() > size_t(loadsBefore)); // reloaded
    const Json sent = Json::parse(_http->requestsFor("POST", QStringLiteral("/persons/import")).first().body.toStdString());
    QVERIFY(sent.dump().find("王小明") != std::string::npos);

    // Backing out of the picker sends nothing.
    auto backOut = _run.start(list->importContacts());
    QTRY_VERIFY(qobject_cast<ContactsPickerScreen *>(_f->stack->currentPage()));
    _f->stack->pop();
    // The import also has to end when the picker is left without a result; the number of POST
    // requests stays at one.
    QTRY_VERIFY(backOut.done());
    QCOMPARE(_http->requestsFor("POST", QStringLiteral("/persons/import")).size(), 1);

    // A refused import fails; it is not reported as importing nobody.
    _http->on("POST", QStringLiteral("/persons/import"), ScriptedHttpServer::json(500, Json{{"detail", "数据库繁忙"}}));
    auto refused = _run.start(list->importContacts());
    pickTwo();
    QTRY_VERIFY(refused.done());
    QVERIFY2(AppToastHost::of(list)->current().text.startsWith(QStringLiteral("导入失败: ")),
             qPrintable(AppToastHost::of(list)->current().text));
    // The count went from one to two: the import was really sent and then refused.
    QCOMPARE(_http->requestsFor("POST", QStringLiteral("/persons/import")).size(), 2);

    // A service that cannot be reached: "导入失败: " and the reason.
    _f->persons.setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    auto failing = _run.start(list->importContacts());
    pickTwo();
    QTRY_VERIFY(failing.done());
    QVERIFY2(AppToastHost::of(list)->current().text.startsWith(QStringLiteral("导入失败: ")),
             qPrintable(AppToastHost::of(list)->current().text));
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TstContactsImport)
#include "tst_contacts_import.moc"
