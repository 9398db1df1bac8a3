// The sheets and the date picker of the money screens, as the shared
// BottomSheet and pickDate show them: the category and account pickers give
// the clicked entry and nothing when closed, the account form checks its
// fields and keeps the sheet open, and the period selector's custom dates
// come from the shared calendar. The sheets are saved as PNGs at 600 and
// 1920 points wide.

#include "money_fixture.h"

#include "controls/bottom_sheet.h"
#include "controls/select_field.h"
#include "screens/money/account_form_sheet.h"
#include "screens/money/account_picker_sheet.h"
#include "screens/money/category_picker_sheet.h"
#include "screens/money/time_range_selector.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace Money;

namespace {

// A started flow whose result the test reads once it ended.
template<typename T>
struct Running {
    // Empty while the flow runs. For a picker T is itself an optional, so there are two levels:
    // the outer one says that the flow ended, the inner one whether something was chosen.
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    // Shared with the coroutine, like the value, so that both still exist for its last writes if
    // the Running object is destroyed before the flow ends.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    // Must stay the last member: members are initialised in the order of declaration, and run()
    // takes copies of the two pointers above.
    QCoro::Task<void> task;

    explicit Running(QCoro::Task<T> flow)
        : task(run(std::move(flow), value, done))
    {
    }
    // Static and with parameters by value, so the coroutine keeps its own copies in its frame and
    // never reaches back into the Running object.
    static QCoro::Task<void> run(QCoro::Task<T> flow, std::shared_ptr<std::optional<T>> value,
                                 std::shared_ptr<bool> done)
    {
        // The result is stored before the flag is set, so a test that has seen done may read the
        // value.
        value->emplace(co_await std::move(flow));
        *done = true;
    }
};

// Without a parent the field is an explicit JSON null, which makes the category a top entry.
TransactionCategory category(const char *id, const char *name, const char *parent = nullptr)
{
    Json j{{"id", id}, {"name", name}, {"direction", "expense"}};
    j["parent_id"] = parent ? Json(parent) : Json(nullptr);
    return TransactionCategory(j);
}

// Two top entries, of which "food" has the children "veg" and "meal". The selected entry is the
// child "meal", so the picker has a parent to open at the start.
CategoryPickerSheet::Options categoryOptions()
{
    const QList<TransactionCategory> all{category("food", "餐饮"), category("veg", "买菜", "food"),
                                        category("meal", "外卖", "food"), category("fun", "娱乐")};
    return {.tops = {all[0], all[3]}, .all = all, .direction = QStringLiteral("expense"), .selectedId = QStringLiteral("meal")};
}

// The third account is an iou account and hideIou is set, so two of the three are left to show. It
// also has no balance field.
AccountPickerSheet::Options accountOptions()
{
    return {.accounts = {Account(Json{{"id", "cash"}, {"name", "钱包"}, {"account_type", "cash"}, {"balance", 87.5}}),
                         Account(Json{{"id", "bank"}, {"name", "招商银行"}, {"account_type", "bank"}, {"balance", 1200}}),
                         Account(Json{{"id", "iou1"}, {"name", "张三往来"}, {"account_type", "iou"}})},
            .selectedId = QStringLiteral("cash"),
            .hideIou = true,
            .title = QStringLiteral("选择账户")};
}

// Saves the window at both widths and then restores the size the tests go on with. A QVERIFY that
// fails in here leaves only this helper: the test is marked as failed, but its caller runs on.
void shotAtWidths(Fixture &f, const QString &name)
{
    for (const int width : {600, 1920}) {
        f.resize({width, 900});
        QVERIFY(saveShot(f.window.get(), name + QStringLiteral("_%1").arg(width)));
    }
    f.resize({900, 760});
}

} // namespace

// Each test starts a flow in Running, waits for its overlay, acts on the widgets inside it and
// then waits for done before it reads the result. The flows need the event loop to advance, hence
// the polling macros between an action and its check.
class TestMoneySheets : public QObject {
    Q_OBJECT

private slots:
    void categoryPicker();
    void accountPicker();
    void accountFormChecksItsFields();
    void selectorCustomDatesFromTheSharedCalendar();
};

void TestMoneySheets::categoryPicker()
{
    Fixture f(QStringLiteral("http://127.0.0.1:9"));
    Running<std::optional<TransactionCategory>> picking(CategoryPickerSheet::pick(f.window.get(), categoryOptions()));
    ModalOverlay *overlay = nullptr;
    // The sheet need not be there right after the start of the flow, so the overlay is polled for
    // and its pointer kept.
    QTRY_VERIFY((overlay = openOverlay(f.window.get())));
    auto *sheet = qobject_cast<BottomSheet *>(overlay->content());
    QVERIFY(sheet);
    QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("选择收支项目"));
    QVERIFY(sheet->findChild<QPushButton *>(QStringLiteral("categoryPickerAdd")));
    shotAtWidths(f, QStringLiteral("category_picker"));

    // The chosen entry's parent starts open; a click on a leaf gives it.
    auto *tree = sheet->findChild<QTreeWidget *>(QStringLiteral("categoryPickerTree"));
    // Entry 0 is "food", the parent of the selected "meal".
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    // The children keep the order of the options, so child 0 is "veg", an entry other than the
    // selected one. Getting it back shows that the click decided and not the earlier selection.
    QTreeWidgetItem *veg = tree->topLevelItem(0)->child(0);
    QCOMPARE(veg->text(0), QStringLiteral("买菜"));
    // The signal is emitted directly, which spares the test from finding the entry's position on
    // the screen.
    emit tree->itemClicked(veg, 0);
    QTRY_VERIFY(*picking.done);
    QVERIFY(picking.value->value());
    QCOMPARE(picking.value->value()->id(), QStringLiteral("veg"));

    // The close button gives none.
    Running<std::optional<TransactionCategory>> closing(CategoryPickerSheet::pick(f.window.get(), categoryOptions()));
    QTRY_VERIFY(openOverlay(f.window.get()));
    QVERIFY(ScreenTest::clickInOverlay(f.window.get(), QStringLiteral("sheetClose")));
    // Closing must also end the flow, or code awaiting the picker would never go on; the result is
    // then present but holds no category.
    QTRY_VERIFY(*closing.done);
    QVERIFY(!closing.value->value());
}

void TestMoneySheets::accountPicker()
{
    Fixture f(QStringLiteral("http://127.0.0.1:9"));
    Running<std::optional<Account>> picking(AccountPickerSheet::pick(f.window.get(), accountOptions()));
    ModalOverlay *overlay = nullptr;
    QTRY_VERIFY((overlay = openOverlay(f.window.get())));
    QVERIFY(qobject_cast<BottomSheet *>(overlay->content()));
    auto *list = overlay->findChild<QListWidget *>(QStringLiteral("accountPickerList"));
    QCOMPARE(list->count(), 2); // the iou account is left out
    shotAtWidths(f, QStringLiteral("account_picker"));
    // With the iou account hidden, row 1 is "bank", while "cash" was selected at the start.
    emit list->itemActivated(list->item(1));
    QTRY_VERIFY(*picking.done);
    QVERIFY(picking.value->value());
    QCOMPARE(picking.value->value()->id(), QStringLiteral("bank"));

    Running<std::optional<Account>> escaping(AccountPickerSheet::pick(f.window.get(), accountOptions()));
    QTRY_VERIFY((overlay = openOverlay(f.window.get())));
    // Escape goes to the overlay itself and has the same outcome as closing: the flow ends and
    // gives no account.
    QTest::keyClick(overlay, Qt::Key_Escape);
    QTRY_VERIFY(*escaping.done);
    QVERIFY(!escaping.value->value());
}

void TestMoneySheets::accountFormChecksItsFields()
{
    Fixture f(QStringLiteral("http://127.0.0.1:9"));
    // Set before the form opens, because today is the latest day its calendar offers.
    Clock::setNowForTesting(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    // No account is passed in, so the form is for a new one, as the title below confirms.
    Running<bool> form(AccountFormSheet::open(f.window.get(), f.ctx, std::nullopt));
    ModalOverlay *overlay = nullptr;
    QTRY_VERIFY((overlay = openOverlay(f.window.get())));
    auto *sheet = qobject_cast<BottomSheet *>(overlay->content());
    QVERIFY(sheet);
    QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("新增账户"));

    // Nothing is saved from a blank name or an unreadable balance.
    sheet->findChild<QLineEdit *>(QStringLiteral("accountFormBalance"))->setText(QStringLiteral("12.345"));
    // The name is still blank and 12.345 has three decimals, so one click has to bring up both
    // messages.
    QVERIFY(ScreenTest::clickInOverlay(f.window.get(), QStringLiteral("accountFormSubmit")));
    auto *nameError = sheet->findChild<QLabel *>(QStringLiteral("accountFormNameError"));
    auto *balanceError = sheet->findChild<QLabel *>(QStringLiteral("accountFormBalanceError"));
    // Only the first message is polled for. The second is checked at once, which requires that
    // both fields are tested in the same pass and not one after the other.
    QTRY_VERIFY(nameError->isVisible());
    QCOMPARE(nameError->text(), QStringLiteral("请输入账户名称"));
    QVERIFY(balanceError->isVisible());
    QCOMPARE(balanceError->text(), QStringLiteral("请输入正确的金额"));
    // A rejected submit leaves the flow running, so the entries stay in place to be corrected.
    QVERIFY(!overlay->isFinished());
    shotAtWidths(f, QStringLiteral("account_form_errors"));

    // The initial date comes from the shared calendar, which ends today.
    auto *date = sheet->findChild<SelectField *>(QStringLiteral("accountFormDate"));
    // The field needs the focus to be worked by keyboard; Space then opens the calendar as a click
    // would.
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Space);
    ModalOverlay *picker = nullptr;
    // The form's own sheet is already an open overlay, so a result that is merely not null is not
    // enough: the test waits until the top overlay is a different one.
    QTRY_VERIFY((picker = openOverlay(f.window.get())) && picker != overlay);
    auto *calendar = picker->findChild<QCalendarWidget *>(QStringLiteral("datePickerCalendar"));
    QVERIFY(calendar);
    QCOMPARE(calendar->maximumDate(), QDate(2024, 3, 15));
    QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
    shotAtWidths(f, QStringLiteral("date_picker"));
    // A leap day inside the allowed range, which the field must show unchanged.
    calendar->setSelectedDate(QDate(2024, 2, 29));
    QVERIFY(ScreenTest::clickInOverlay(f.window.get(), QStringLiteral("pickerOk")));
    QTRY_COMPARE(date->shownText(), QStringLiteral("2024-02-29"));
    // The calendar has gone and the form below it is the top overlay again, still the same object.
    QCOMPARE(openOverlay(f.window.get()), overlay);

    QVERIFY(ScreenTest::clickInOverlay(f.window.get(), QStringLiteral("sheetClose")));
    QTRY_VERIFY(*form.done);
    // False tells the caller that no account was saved.
    QCOMPARE(form.value->value(), false);
}

void TestMoneySheets::selectorCustomDatesFromTheSharedCalendar()
{
    Fixture f(QStringLiteral("http://127.0.0.1:9"));
    Clock::setNowForTesting(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    auto *page = new QWidget;
    // The page is the parent and so owns the selector.
    auto *selector = new TimeRangeSelector({QDate(2024, 3, 1), QDate(2024, 3, 15)}, std::nullopt, page);
    f.push(page);
    selector->choose(TimeRangeLogic::Period::Custom);
    // Kept to show later that picking a start leaves the end alone.
    const QDate end = selector->range().end;

    // pickStart() is wrapped to return a bool, since Running needs a value to store. The selector
    // is passed as a parameter and not captured: the lambda object is gone after this statement,
    // while parameters live on in the coroutine's frame.
    Running<bool> picking([](TimeRangeSelector *s) -> QCoro::Task<bool> {
        co_await s->pickStart();
        co_return true;
    }(selector));
    ModalOverlay *picker = nullptr;
    QTRY_VERIFY((picker = openOverlay(f.window.get())));
    auto *calendar = picker->findChild<QCalendarWidget *>(QStringLiteral("datePickerCalendar"));
    QVERIFY(calendar);
    QCOMPARE(calendar->maximumDate(), end); // a start after the end cannot be picked
    calendar->setSelectedDate(QDate(2024, 1, 10));
    // setSelectedDate() only moves the selection. The activated signal, as sent by a double click
    // or Enter, accepts the day without the OK button.
    emit calendar->activated(calendar->selectedDate());
    QTRY_VERIFY(*picking.done);
    QCOMPARE(selector->range().start, QDate(2024, 1, 10));
    QCOMPARE(selector->range().end, end);
}

QTEST_MAIN(TestMoneySheets)
#include "tst_money_sheets.moc"
