// The person pickers and type fields: local and remote matching with the
// 300 ms delay, single and multi choice, persons found only by the service
// joining the list, PersonSelectField, SelectField, TypeField, and the
// relation-types editor (add, rename moving persons, delete in use, reset).

#include "people_fixture.h"

#include "../features/feature_fixture.h"
#include "controls/person_picker.h"
#include "controls/person_picker_sheet.h"
#include "controls/person_select_field.h"
#include "controls/relation_type_field.h"
#include "controls/relation_types_editor.h"
#include "controls/select_field.h"
#include "controls/type_field.h"
#include "providers/relation_types_provider.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace People;

namespace {

// Keeps the order of the persons, so comparing its result checks order as well as membership. A
// person without a name gives an empty string, not a gap.
QStringList namesOf(const QList<Person> &persons)
{
    QStringList out;
    for (const Person &p : persons)
        out << p.name();
    return out;
}

// Gives null until an overlay with a sheet exists, so callers can poll it with QTRY_VERIFY while
// the picker opens. The pointer is borrowed from the widget tree and must not be deleted by the
// test.
PersonPickerSheet *openSheet(QWidget *root)
{
    ModalOverlay *overlay = openOverlay(root);
    return overlay ? overlay->findChild<PersonPickerSheet *>() : nullptr;
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// data row. The pickers run as tasks in _run, so a test can act on the open sheet or editor and
// then wait for the task's result.
class TstPersonPickers : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> _http;
    // Declared after _http because it uses that server's address: members are destroyed in reverse
    // order, so the fixture goes first here too, as in cleanup.
    std::unique_ptr<Fixture> _f;
    Runner _run;

    // Four persons that the row numbers and counts below rely on: a and b share the type 客户, c is
    // 朋友, and d has no name but still takes a row. Changing the order or the types here breaks
    // those checks.
    void holdPersons()
    {
        Json a = person("a", "张三", "客户", "星云科技", "工程师");
        a["phone"] = "13800001111";
        _f->provider.setAll({a, person("b", "李四", "客户"), person("c", "王五", "朋友", "", "老师"), person("d", "")});
    }

private slots:
    // The server must come first, since the fixture is built with its base URL.
    void init()
    {
        _http = std::make_unique<ScriptedHttpServer>();
        _f = std::make_unique<Fixture>(_http->baseUrl(), QSize(520, 760));
    }
    // Reverse of init: the fixture goes while its server still exists. _run is a member of the
    // test object, which lives on between tests, so its running tasks must be dropped by hand or
    // they would carry over into the next test.
    void cleanup()
    {
        _f.reset();
        _run.running.clear();
        _http.reset();
    }

    // Qt Test pairs this with localMatching through the _data suffix, so the two names must change
    // together.
    void localMatching_data();
    void localMatching();
    void singleWithoutSignInMatchesLocally();
    void remoteResultsAfterTheDelay();
    void keyboardChooses();
    void multiKeepsSelectionOrder();
    void selectFields();
    void typeFieldShowsOnlyKnownValues();
    void editorAddAndDelete();
    void editorRenameMovesPersons();
    void editorReset();
    void relationTypeFieldFollowsTheEditor();
};

void TstPersonPickers::localMatching_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // The spaces around the query must not count: " 张 " still finds 张三.
    QTest::newRow("name") << QStringLiteral(" 张 ") << QStringList{QStringLiteral("张三")};
    QTest::newRow("company, any case") << QStringLiteral("星云") << QStringList{QStringLiteral("张三")};
    QTest::newRow("title") << QStringLiteral("老师") << QStringList{QStringLiteral("王五")};
    // Matches inside the number, not just at its start: 0001 is found in 13800001111.
    QTest::newRow("phone") << QStringLiteral("0001") << QStringList{QStringLiteral("张三")};
    QTest::newRow("none") << QStringLiteral("赵") << QStringList{};
}

// Builds the sheet directly from its options, with no overlay or task. The options set only
// persons and a title, so the result comes from the held list alone.
void TstPersonPickers::localMatching()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    holdPersons();
    PersonPickerSheet::Options options;
    options.persons = _f->provider.heldPersons();
    options.title = QStringLiteral("选择");
    PersonPickerSheet sheet(options);
    sheet.searchField()->setText(query);
    // Read straight after setText with no turn of the event loop, so local matching has to take
    // effect at once.
    QCOMPARE(namesOf(sheet.filtered()), expected);
    QVERIFY(!sheet.isSearching());
}

// The two runs show the results that callers must tell apart: an empty id means "不关联" was chosen,
// while nullopt means the sheet was closed without a choice.
void TstPersonPickers::singleWithoutSignInMatchesLocally()
{
    holdPersons();
    auto pending = _run.start(PersonPicker::pickSingle(_f->context, _f->window.get(), QString()));
    PersonPickerSheet *sheet = nullptr;
    // QTRY_VERIFY repeats the expression while running the event loop, so the assignment inside it
    // is retried until the sheet is there.
    QTRY_VERIFY((sheet = openSheet(_f->window.get())));
    auto *list = sheet->listView();
    // "不关联" first, marked while nothing is selected.
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("不关联"));
    QVERIFY(list->model()->index(0, 0).data(PersonPickerModel::SelectedRole).toBool());
    // The "不关联" row plus four persons, including the nameless d.
    QCOMPARE(list->model()->rowCount(), 5);
    sheet->searchField()->setText(QStringLiteral("李"));
    // No token: local matches at once, and no search once the delay is over.
    QCOMPARE(namesOf(sheet->filtered()), QStringList{QStringLiteral("李四")});
    QVERIFY(!sheet->isSearching());
    // The full delay is passed and pending work is run first. Without this, zero requests could
    // merely mean that it was too early to tell.
    Clock::advanceForTesting(PersonPickerSheet::kSearchDelayMs);
    TestWait::settle();
    QCOMPARE(_http->requests().size(), 0);
    saveShot(_f->window.get(), QStringLiteral("picker_single"));
    // The result is an optional that holds an empty string, which is not the same as an empty
    // optional.
    sheet->chooseNone();
    QTRY_VERIFY(pending.done());
    QCOMPARE(pending.value(), std::optional<QString>(QString()));

    // Closing without a choice gives none; a selected id leaves "不关联" unmarked.
    auto second = _run.start(PersonPicker::pickSingle(_f->context, _f->window.get(), QStringLiteral("b")));
    QTRY_VERIFY((sheet = openSheet(_f->window.get())));
    QVERIFY(!sheet->listView()->model()->index(0, 0).data(PersonPickerModel::SelectedRole).toBool());
    // Row 0 is "不关联" and row 1 is a, so b is at row 2.
    QVERIFY(sheet->listView()->model()->index(2, 0).data(PersonPickerModel::SelectedRole).toBool());
    // An invalid QVariant is the sheet's way of saying that nothing was chosen.
    emit sheet->finished(QVariant());
    QTRY_VERIFY(second.done());
    QCOMPARE(second.value(), std::nullopt);
}

// Traced with the 300 ms delay: y is typed at 0 and f at 299, so the search is due at 599. At 598
// nothing has been sent, and the last single millisecond sets it off.
void TstPersonPickers::remoteResultsAfterTheDelay()
{
    holdPersons();
    _http->on("GET", QStringLiteral("/persons/search"),
              ScriptedHttpServer::json(200, Json::array({person("far", "远方的朋友", "朋友", "天涯公司")})));
    // Signing in is what turns the remote search on. The test above types a query without it and
    // sends nothing.
    _f->signIn();
    auto pending = _run.start(PersonPicker::pickSingle(_f->context, _f->window.get(), QString()));
    PersonPickerSheet *sheet = nullptr;
    QTRY_VERIFY((sheet = openSheet(_f->window.get())));
    QTest::keyClicks(sheet->searchField(), QStringLiteral("y"));
    Clock::advanceForTesting(PersonPickerSheet::kSearchDelayMs - 1);
    QTest::keyClicks(sheet->searchField(), QStringLiteral("f")); // typing again restarts the delay
    Clock::advanceForTesting(PersonPickerSheet::kSearchDelayMs - 1);
    TestWait::settle();
    // Searching is already reported during the delay, before a request exists, so the flag covers
    // the wait as well as the call.
    QVERIFY(sheet->isSearching());
    QCOMPARE(_http->requests().size(), 0); // still inside the delay
    Clock::advanceForTesting(1);
    // The flag drops once the reply is handled, so the requests and the filtered list are read
    // after this point.
    QTRY_VERIFY(!sheet->isSearching());
    const auto requests = _http->requestsFor("GET", QStringLiteral("/persons/search"));
    QCOMPARE(requests.size(), 1); // one request for the whole typing
    QCOMPARE(Features::queryValue(requests.first(), QStringLiteral("q")), QStringLiteral("yf"));
    // No held person matches yf, so the one row shown comes from the service.
    QCOMPARE(namesOf(sheet->filtered()), QStringList{QStringLiteral("远方的朋友")});

    // Choosing a person only the service knows puts it first in the list.
    sheet->select(QStringLiteral("far"));
    // In single choice, select also closes the sheet, so no confirm step is needed.
    QTRY_VERIFY(pending.done());
    QCOMPARE(pending.value(), std::optional<QString>(QStringLiteral("far")));
    QCOMPARE(_f->provider.heldPersons().first().id(), QStringLiteral("far"));
    // The four held persons plus the chosen one.
    QCOMPARE(_f->provider.heldPersons().size(), 5);
}

// The keys are sent to the search field but move the current row of the list, so the user can type
// and choose without changing focus.
void TstPersonPickers::keyboardChooses()
{
    holdPersons();
    // Single: Down twice from the search field marks 张三 (after "不关联"); Enter takes it.
    auto single = _run.start(PersonPicker::pickSingle(_f->context, _f->window.get(), QString()));
    PersonPickerSheet *sheet = nullptr;
    QTRY_VERIFY((sheet = openSheet(_f->window.get())));
    QLineEdit *search = sheet->searchField();
    // With no row marked yet, the first Down lands on row 0 and the second on row 1.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    QCOMPARE(sheet->listView()->currentIndex().row(), 1);
    QTest::keyClick(search, Qt::Key_Up);
    QTest::keyClick(search, Qt::Key_Up); // stays on the first row
    QCOMPARE(sheet->listView()->currentIndex().row(), 0);
    // From row 0 back to row 1, which is a. Return then accepts that row.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(single.done());
    QCOMPARE(single.value(), std::optional<QString>(QStringLiteral("a")));

    // A search and Enter takes the first match; Escape closes without one.
    auto typed = _run.start(PersonPicker::pickSingle(_f->context, _f->window.get(), QString()));
    QTRY_VERIFY((sheet = openSheet(_f->window.get())));
    sheet->searchField()->setText(QStringLiteral("王"));
    // No arrow key was pressed, so Enter has to pick a match by itself: the result is c, not the
    // empty id of "不关联". This is the keypad Enter, where the case above used Return.
    QTest::keyClick(sheet->searchField(), Qt::Key_Enter);
    QTRY_VERIFY(typed.done());
    QCOMPARE(typed.value(), std::optional<QString>(QStringLiteral("c")));
    auto escaped = _run.start(PersonPicker::pickSingle(_f->context, _f->window.get(), QString()));
    QTRY_VERIFY((sheet = openSheet(_f->window.get())));
    QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
    QTRY_VERIFY(escaped.done());
    QCOMPARE(escaped.value(), std::nullopt);

    // Multi: Space in the list ticks the marked row.
    auto multi = _run.start(PersonPicker::pickMulti(_f->context, _f->window.get(), {}, QStringLiteral("关联联系人")));
    QTRY_VERIFY((sheet = openSheet(_f->window.get())));
    // Multi choice has no "不关联" row, so two Downs reach b at row 1, where single choice would have
    // a.
    QTest::keyClick(sheet->searchField(), Qt::Key_Down);
    QTest::keyClick(sheet->searchField(), Qt::Key_Down);
    QCOMPARE(sheet->listView()->currentIndex().row(), 1);
    // Sent to the list, because a space sent to the search field would be typed as text.
    QTest::keyClick(sheet->listView(), Qt::Key_Space);
    QCOMPARE(sheet->selectedIds(), QStringList{QStringLiteral("b")});
    // Ticking a row does not finish a multi choice. The task ends with the confirm button.
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("pickerConfirm")), Qt::LeftButton);
    QTRY_VERIFY(multi.done());
    QCOMPARE(multi.value(), std::optional<QStringList>(QStringList{QStringLiteral("b")}));
}

void TstPersonPickers::multiKeepsSelectionOrder()
{
    holdPersons();
    // Starts with c selected. Adding a and b gives c, a, b; switching c off leaves a, b; switching
    // it on again gives a, b, c.
    auto pending = _run.start(PersonPicker::pickMulti(_f->context, _f->window.get(), {QStringLiteral("c")}, QStringLiteral("关联联系人")));
    PersonPickerSheet *sheet = nullptr;
    QTRY_VERIFY((sheet = openSheet(_f->window.get())));
    QCOMPARE(sheet->listView()->model()->rowCount(), 4); // no "不关联" row
    sheet->select(QStringLiteral("a"));
    sheet->select(QStringLiteral("b"));
    sheet->select(QStringLiteral("c")); // toggled off
    sheet->select(QStringLiteral("c")); // and on again, now last
    saveShot(_f->window.get(), QStringLiteral("picker_multi"));
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("pickerConfirm")), Qt::LeftButton);
    QTRY_VERIFY(pending.done());
    QCOMPARE(pending.value(), std::optional<QStringList>({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    auto dismissed = _run.start(PersonPicker::pickMulti(_f->context, _f->window.get(), {}, QStringLiteral("关联联系人")));
    QTRY_VERIFY(openSheet(_f->window.get()));
    // Dismissing gives nullopt rather than an empty list, so a caller can tell a cancelled choice
    // from a choice of nobody.
    openOverlay(_f->window.get())->dismiss();
    QTRY_VERIFY(dismissed.done());
    QCOMPARE(dismissed.value(), std::nullopt);
}

void TstPersonPickers::selectFields()
{
    holdPersons();
    // A start value that is no id in use, so a callback that never ran cannot pass for a real
    // change.
    QString changed = QStringLiteral("<none>");
    // The id gone belongs to no held person, so the field has to fall back to its text for no
    // person. Adding the field to the host's layout below gives it to the host, which then owns
    // it.
    auto *field = new PersonSelectField(_f->context, QStringLiteral("gone"), [&](const QString &id) { changed = id; },
                                        QStringLiteral("记账时关联的人"));
    auto *host = _f->push(new QWidget);
    auto *v = new QVBoxLayout(host);
    v->addWidget(field);
    // A value of nothing but spaces counts as empty, so the field shows its prompt instead of a
    // blank.
    auto *select = new SelectField(QStringLiteral("提醒"), QStringLiteral("  "), [] {});
    v->addWidget(select);
    v->addStretch();
    QCOMPARE(field->shownText(), QStringLiteral("不关联")); // a deleted person
    field->setSelectedId(QStringLiteral("a"));
    QCOMPARE(field->shownText(), QStringLiteral("张三"));
    field->setSelectedId(QStringLiteral("d"));
    QCOMPARE(field->shownText(), QStringLiteral("不关联")); // held without a name
    QCOMPARE(select->shownText(), QStringLiteral("请选择"));
    select->setValue(QStringLiteral("每天"));
    QCOMPARE(select->shownText(), QStringLiteral("每天"));

    // The field opens the same sheet itself. After the choice it both reports the new id through
    // the callback and updates its own text.
    auto picking = _run.start(field->pick());
    PersonPickerSheet *sheet = nullptr;
    QTRY_VERIFY((sheet = openSheet(_f->window.get())));
    sheet->select(QStringLiteral("c"));
    QTRY_VERIFY(picking.done());
    QCOMPARE(changed, QStringLiteral("c"));
    QCOMPARE(field->shownText(), QStringLiteral("王五"));
}

void TstPersonPickers::typeFieldShowsOnlyKnownValues()
{
    QString chosen;
    // The current value iou is in neither option, so the field must show its hint and not silently
    // pick the first option.
    TypeField field({{"cash", "现金", {}, QStringLiteral("payments"), Qt::green}, {"bank", "银行卡", {}, std::nullopt, Qt::blue}},
                    QStringLiteral("iou"), [&](const QString &v) { chosen = v; },
                    {QStringLiteral("账户类型"), QStringLiteral("account_balance"), QStringLiteral("选择类型")});
    QCOMPARE(field.shownValue(), QString()); // unknown value: the hint
    QCOMPARE(field.comboBox()->placeholderText(), QStringLiteral("选择类型"));
    // The field is never put on screen, so isVisible would be false in any case and prove nothing.
    // isHidden asks about the button itself.
    QVERIFY(field.editButton()->isHidden()); // no edit action
    field.setValue(QStringLiteral("bank"));
    QCOMPARE(field.shownValue(), QStringLiteral("bank"));
    // Stands in for a choice by the user. Index 0 is cash, so the hint takes up no row, and the
    // callback receives the value cash rather than the label 现金.
    emit field.comboBox()->activated(0);
    QCOMPARE(chosen, QStringLiteral("cash"));
}

void TstPersonPickers::editorAddAndDelete()
{
    holdPersons();
    auto pending = _run.start(RelationTypesEditor::open(_f->context, _f->window.get()));
    RelationTypesEditor *editor = nullptr;
    QTRY_VERIFY((editor = openOverlay(_f->window.get())->findChild<RelationTypesEditor *>()));
    // Counts the held persons of that type, here a and b.
    QCOMPARE(RelationTypesEditor::usageOf(_f->provider, QStringLiteral("客户")), 2);

    editor->input()->setText(QStringLiteral("朋友"));
    // A duplicate name is refused with a notice, and the input is cleared all the same.
    QTest::keyClick(editor->input(), Qt::Key_Return);
    QCOMPARE(editor->notice(), QStringLiteral("已存在同名类型"));
    QCOMPARE(editor->input()->text(), QString());
    // Outer spaces are trimmed and the new type goes to the end. A successful add also clears the
    // notice left by the refusal before it.
    editor->add(QStringLiteral("  供应商 "));
    QCOMPARE(editor->types().last(), QStringLiteral("供应商"));
    QCOMPARE(editor->notice(), QString());
    // The list is stored at once, without waiting for the Done button.
    QVERIFY(_f->platform.preferences.values.count(RelationTypesProvider::kListKey));

    // A type in use is refused and stays in the list. The number in the notice is the usage count
    // checked above.
    editor->remove(QStringLiteral("客户"));
    QCOMPARE(editor->notice(), QStringLiteral("有 2 个联系人在使用「客户」，请先改名或改掉后再删除"));
    QVERIFY(editor->types().contains(QStringLiteral("客户")));
    // No held person has this type, so it goes at once, both from the editor's list and from the
    // shared provider.
    editor->remove(QStringLiteral("同学"));
    QVERIFY(!editor->types().contains(QStringLiteral("同学")));
    QVERIFY(!_f->context.relationTypes().types().contains(QStringLiteral("同学")));
    QVERIFY(_f->window->rect().contains(editor->geometry())); // centred, not cut (no fade in tests)
    saveShot(_f->window.get(), QStringLiteral("relation_types_editor"));

    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("relationTypesDone")), Qt::LeftButton);
    QTRY_VERIFY(pending.done());
    QCOMPARE(pending.value(), true);

    // Down to one type: it cannot go.
    _f->context.relationTypes().save({QStringLiteral("唯一")});
    RelationTypesEditor last(_f->context);
    // No person uses 唯一, so it is the last-type rule that refuses here and not the usage rule.
    last.remove(QStringLiteral("唯一"));
    QCOMPARE(last.notice(), QStringLiteral("至少保留一个关系类型"));
}

// A rename changes the type list, sends an update for each person of the old type and then reloads
// the persons. The failed update for b does not stop the rest or undo the rename.
void TstPersonPickers::editorRenameMovesPersons()
{
    holdPersons();
    _http->on("PUT", QStringLiteral("/persons/a"), ScriptedHttpServer::json(200, Json{{"id", "a"}}));
    _http->on("PUT", QStringLiteral("/persons/b"), ScriptedHttpServer::json(500, Json{{"detail", "busy"}}));
    // The reload reports both persons with the new type, so the held persons checked below take
    // their type from this reply.
    _http->on("GET", QStringLiteral("/persons/"),
              ScriptedHttpServer::json(200, page({person("a", "张三", "重要客户"), person("b", "李四", "重要客户")})));
    _f->signIn();
    const int before = int(_f->context.relationTypes().types().indexOf(QStringLiteral("客户")));
    QStringList renamed;
    RelationTypesEditor editor(_f->context, [&](const QString &o, const QString &n) { renamed << o << n; });
    // Refused because 朋友 exists. The later checks find one callback pair and one PUT for a, so
    // this attempt neither called back nor sent anything.
    TestWait::await(editor.renameTo(QStringLiteral("客户"), QStringLiteral("朋友")));
    QCOMPARE(editor.notice(), QStringLiteral("已存在同名类型：朋友"));
    TestWait::await(editor.renameTo(QStringLiteral("客户"), QStringLiteral("重要客户")));
    QCOMPARE(_f->context.relationTypes().types().indexOf(QStringLiteral("重要客户")), before); // same position
    QVERIFY(!_f->context.relationTypes().types().contains(QStringLiteral("客户")));
    QCOMPARE(renamed, (QStringList{QStringLiteral("客户"), QStringLiteral("重要客户")}));
    // Each person of the old type was sent the new type alone.
    const auto sent = _http->requestsFor("PUT", QStringLiteral("/persons/a"));
    QCOMPARE(sent.size(), 1);
    const Json body = Json::parse(sent.first().body.toStdString());
    QCOMPARE(jStr(body["my_relation_type"]), QStringLiteral("重要客户"));
    // The update must leave out the other fields, so that a rename cannot overwrite them with held
    // values.
    QVERIFY(!body.contains("name"));
    // The 500 reply is not retried.
    QCOMPARE(_http->requestsFor("PUT", QStringLiteral("/persons/b")).size(), 1);
    QCOMPARE(_http->requestsFor("GET", QStringLiteral("/persons/")).size(), 1); // reloaded
    QCOMPARE(_f->provider.heldPersons().first().myRelationType(), QStringLiteral("重要客户"));
    QVERIFY(editor.hasChanged());
}

// A reset puts the built-in types first and keeps the user's own after them in their saved order.
// 朋友 is built in, so it is not added a second time.
void TstPersonPickers::editorReset()
{
    _f->context.relationTypes().save({QStringLiteral("朋友"), QStringLiteral("供应商"), QStringLiteral("投资人")});
    RelationTypesEditor editor(_f->context);
    editor.resetToBuiltIn();
    QStringList expected = RelationTypes::builtIn();
    expected << QStringLiteral("供应商") << QStringLiteral("投资人");
    // Compared with the shared provider and not the editor, so the reset must have been saved
    // already.
    QCOMPARE(_f->context.relationTypes().types(), expected);
    QCOMPARE(editor.notice(), QStringLiteral("已恢复预设关系类型"));
}

void TstPersonPickers::relationTypeFieldFollowsTheEditor()
{
    QStringList changes;
    auto *field = _f->push(new RelationTypeField(_f->context, QStringLiteral("老乡"), [&](const QString &t) { changes << t; }));
    // A type not in the list is offered as an extra option and shown.
    QCOMPARE(field->typeField()->options().last().value, QStringLiteral("老乡"));
    QCOMPARE(field->typeField()->shownValue(), QStringLiteral("老乡"));
    QCOMPARE(field->typeField()->editButton()->toolTip(), QStringLiteral("编辑关系类型"));

    // Until now 老乡 was an extra option of this field alone. It must be in the saved list for the
    // editor to have something to rename.
    _f->context.relationTypes().save(RelationTypes::builtIn() + QStringList{QStringLiteral("老乡")});
    auto editing = _run.start(field->editTypes());
    RelationTypesEditor *editor = nullptr;
    QTRY_VERIFY((editor = openOverlay(_f->window.get())->findChild<RelationTypesEditor *>()));
    TestWait::await(editor->renameTo(QStringLiteral("老乡"), QStringLiteral("同乡")));
    // The field follows the rename while the editor is still open and reports the new name through
    // its callback.
    QCOMPARE(changes, QStringList{QStringLiteral("同乡")});
    editor->remove(QStringLiteral("同乡"));
    // Stands in for the Done button. The field has settled on its fallback type by the time
    // editTypes ends, so the checks wait for the task.
    emit editor->done(true);
    QTRY_VERIFY(editing.done());
    // The type the field shows is gone: back to "我的联系人".
    QCOMPARE(changes, (QStringList{QStringLiteral("同乡"), QStringLiteral("我的联系人")}));
    QCOMPARE(field->currentType(), QStringLiteral("我的联系人"));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the definition.
QTEST_MAIN(TstPersonPickers)
#include "tst_person_pickers.moc"
