/*
 * Shows the sheet for adding or editing an account and reports whether it was saved. open copies
 * the account's values into a shared Form, connects the fields that write to it and waits for the
 * overlay's result. The name and the balance are not in the Form; save reads them from their line
 * edits. save checks the input, sends an update or a creation, and either finishes the overlay
 * with true or leaves the sheet open with a message.
 */
#include "screens/money/account_form_sheet.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "services/transaction_service.h"
#include "controls/account_type_field.h"
#include "controls/app_toast.h"
#include "controls/async_submit_button.h"
#include "controls/bottom_sheet.h"
#include "controls/date_time_pickers.h"
#include "controls/material_icon.h"
#include "controls/modal_overlay.h"
#include "controls/person_select_field.h"
#include "controls/select_field.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "screens/money/account_logic.h"
#include "services/fire_and_forget.h"
#include "utils/account_types.h"
#include "utils/api_error.h"
#include "utils/clock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace AccountFormSheet {

namespace {

// Shared by the field callbacks and the running coroutines through a shared_ptr, so it outlives
// the sheet if one of them is still waiting. An empty initialDate means that no date is chosen;
// busy marks a save under way.
struct Form {
    QString type = QStringLiteral("cash");
    QString personId;
    std::optional<QDate> initialDate;
    bool busy = false;
};

// Starts hidden, so a fresh form shows no errors; save() sets the text and the visibility on each
// attempt.
QLabel *errorText(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(l, Theme::TextRole::Error);
    l->setVisible(false);
    return l;
}

// Runs detached, so it takes its arguments by value and holds the widgets weakly: the sheet can
// close while the request is pending. ctx is a plain reference and has to outlive the call.
QCoro::Task<void> save(QPointer<ModalOverlay> overlay, AppContext &ctx, std::optional<Account> editing,
                       std::shared_ptr<Form> form, QPointer<QLineEdit> name, QPointer<QLineEdit> balance,
                       QPointer<QLabel> nameError, QPointer<QLabel> balanceError,
                       QPointer<AsyncSubmitButton> button)
{
    // Both Enter in the name field and the button lead here; the busy test keeps a second press
    // from creating the account twice.
    if (!overlay || form->busy)
        co_return;
    const QString trimmed = name->text().trimmed();
    const AccountLogic::Balance parsed = AccountLogic::parseBalance(balance->text());
    // Both fields are checked before returning, so two mistakes show together, and a corrected
    // field loses its message.
    nameError->setText(trimmed.isEmpty() ? QStringLiteral("请输入账户名称") : QString());
    nameError->setVisible(trimmed.isEmpty());
    balanceError->setText(parsed.valid ? QString() : QStringLiteral("请输入正确的金额"));
    balanceError->setVisible(!parsed.valid);
    if (trimmed.isEmpty() || !parsed.valid)
        co_return;
    // Set before the first wait, so no other save can slip in between.
    form->busy = true;
    button->setBusy(true);
    // Cents become a decimal amount, 12345 giving 123.45. Valid input without an amount is passed
    // on as no value.
    const std::optional<double> initial = parsed.cents ? std::optional(double(*parsed.cents) / 100.0) : std::nullopt;
    // Only the "iou" type carries a person; for the others an id left in the form is not sent.
    const QString person = form->type == QLatin1String("iou") ? form->personId : QString();
    const std::optional<QString> personOrNone = person.isEmpty() ? std::nullopt : std::optional(person);
    QString failure;
    // The handler only notes the message, so success and failure share the clean-up below.
    try {
        if (editing) {
            QCoro::Task<Json> updating = ctx.transactions().updateAccount(editing->id(), form->type, person.isEmpty(), initial,
                                                                form->initialDate, trimmed, personOrNone);
            co_await std::move(updating);
        } else {
            QCoro::Task<Json> creating =
                ctx.transactions().createAccount(form->type, trimmed, personOrNone, initial, form->initialDate);
            co_await std::move(creating);
        }
    } catch (...) {
        failure = AppError::from(std::current_exception());
    }
    // If the sheet was closed during the request, there is nothing left to update and the outcome
    // is not shown.
    if (!overlay)
        co_return;
    form->busy = false;
    if (button)
        button->setBusy(false);
    // The sheet stays open with its input, so the user can try again.
    if (!failure.isEmpty()) {
        showAppToast(overlay, QStringLiteral("保存失败: ") + failure, {.error = true});
        co_return;
    }
    // Ends the wait in open(), which then returns true.
    overlay->finish(true);
}

} // namespace

// Returns true once the account is saved. With an account the sheet edits it, without one it
// creates a new one, of type "cash" unless changed.
QCoro::Task<bool> open(QWidget *context, AppContext &ctx, std::optional<Account> account)
{
    auto form = std::make_shared<Form>();
    if (account) {
        form->type = account->accountType();
        form->personId = account->personId().value_or(QString());
        if (const auto date = account->initialDate())
            form->initialDate = date->date();
    }
    auto *sheet = new BottomSheet(account ? QStringLiteral("编辑账户") : QStringLiteral("新增账户"));
    sheet->setObjectName(QStringLiteral("accountFormSheet"));
    sheet->body()->setSpacing(8);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(8);
    sheet->body()->addWidget(content);
    sheet->body()->addStretch(1);

    auto *nameCaption = new QLabel(QStringLiteral("账户名称"));
    Theme::setTextRole(nameCaption, Theme::TextRole::Secondary);
    auto *name = new QLineEdit(account ? account->name() : QString());
    name->setObjectName(QStringLiteral("accountFormName"));
    name->setAccessibleName(QStringLiteral("账户名称"));
    name->setPlaceholderText(QStringLiteral("如：招商银行"));
    name->setMinimumHeight(44);
    QLabel *nameError = errorText("accountFormNameError");
    column->addWidget(nameCaption);
    column->addWidget(name);
    column->addWidget(nameError);

    auto *personBox = new QWidget;
    auto *personColumn = new QVBoxLayout(personBox);
    personColumn->setContentsMargins(0, 0, 0, 0);
    auto *person = new PersonSelectField(ctx, form->personId, [form](const QString &id) { form->personId = id; },
                                         QStringLiteral("关联后该账户即此人的往来账本"));
    personColumn->addWidget(person);
    // Applies the rule to the starting type; the type field's callback repeats it on each change.
    personBox->setVisible(form->type == QLatin1String("iou"));
    auto *type = new AccountTypeField(form->type, accountTypeOptions(ctx.transactions().accounts()),
                                      [form, personBox](const QString &value) {
                                          form->type = value;
                                          if (value != QLatin1String("iou"))
                                              form->personId.clear();
                                          personBox->setVisible(value == QLatin1String("iou"));
                                      });
    column->addWidget(type);
    column->addWidget(personBox);

    auto *balanceCaption = new QLabel(QStringLiteral("初始余额"));
    Theme::setTextRole(balanceCaption, Theme::TextRole::Secondary);
    // Always two decimals: 1234.5 appears as 1234.50. The text is parsed again on saving, even if
    // the user never touched it.
    auto *balance = new QLineEdit(account ? QString::number(account->initialBalance(), 'f', 2)
                                          : QStringLiteral("0.00"));
    balance->setObjectName(QStringLiteral("accountFormBalance"));
    balance->setAccessibleName(QStringLiteral("初始余额"));
    balance->setMinimumHeight(44);
    QLabel *balanceError = errorText("accountFormBalanceError");
    column->addWidget(balanceCaption);
    column->addWidget(balance);
    column->addWidget(balanceError);

    // Created before the date field, which takes it as a constructor argument, and before
    // showDate, which captures it.
    auto *clearDate = new QToolButton;
    clearDate->setObjectName(QStringLiteral("accountFormClearDate"));
    clearDate->setIcon(MaterialIcon::icon(u"close", QColor::fromRgba(Theme::kTextMuted), 18));
    clearDate->setToolTip(QStringLiteral("清除日期"));
    clearDate->setAccessibleName(QStringLiteral("清除日期"));
    clearDate->setAutoRaise(true);
    // The field is known only after it is built; its tap action reads it here.
    auto dateField = std::make_shared<QPointer<SelectField>>();
    // Brings the field's text and the clear button in line with form->initialDate; to be called
    // after every change to it, as the picker and the clear button do.
    const auto showDate = [form, clearDate](SelectField *field) {
        field->setValue(form->initialDate ? form->initialDate->toString(QStringLiteral("yyyy-MM-dd")) : QString());
        clearDate->setVisible(bool(form->initialDate));
    };
    const auto chooseDate = [form, dateField, showDate] {
        // The lambda captures nothing and takes everything as parameters. A coroutine's parameters
        // are copied into its frame, whereas captures would die with this local closure as soon as
        // chooseDate returns, while the picker is still open.
        auto run = [](std::shared_ptr<Form> form, QPointer<SelectField> field,
                      std::function<void(SelectField *)> showDate) -> QCoro::Task<void> {
            if (!field)
                co_return;
            const QDate today = Clock::now().date();
            // Opens at the chosen date, or today without one, and offers 2020-01-01 up to today.
            QCoro::Task<std::optional<QDate>> picking =
                pickDate(field, form->initialDate.value_or(today), QDate(2020, 1, 1), today);
            const std::optional<QDate> day = co_await std::move(picking);
            // Cancelling the picker keeps the earlier date. The field is tested again because the
            // sheet may have closed meanwhile.
            if (day && field) {
                form->initialDate = *day;
                showDate(field);
            }
        };
        startDetached(run(form, *dateField, showDate), "AccountForm: date");
    };
    auto *date = new SelectField(QStringLiteral("初始日期（可选）"), QString(), chooseDate, QStringLiteral("event"),
                                 clearDate);
    *dateField = date;
    date->setObjectName(QStringLiteral("accountFormDate"));
    date->setPlaceholder(QStringLiteral("点击选择日期"));
    QObject::connect(clearDate, &QToolButton::clicked, date, [form, date, showDate] {
        form->initialDate.reset();
        showDate(date);
    });
    column->addWidget(date);
    showDate(date);

    auto *submit = new AsyncSubmitButton(account ? QStringLiteral("保存修改") : QStringLiteral("创建账户"));
    submit->setObjectName(QStringLiteral("accountFormSubmit"));
    column->addSpacing(6);
    column->addWidget(submit);

    // Opened before doSave is made, since doSave needs the overlay to finish it.
    ModalOverlay *overlay = ModalOverlay::open(context, sheet, ModalOverlay::Placement::Sheet);
    // The raw pointers become QPointers when save() is called, before its first wait.
    const auto doSave = [overlay, &ctx, account, form, name, balance, nameError, balanceError, submit] {
        startDetached(save(QPointer<ModalOverlay>(overlay), ctx, account, form, name, balance, nameError,
                           balanceError, submit),
                      "AccountForm: save");
    };
    submit->setAction(doSave);
    // Using the overlay as context ends the connection with it, so Enter cannot run doSave on a
    // destroyed overlay.
    QObject::connect(name, &QLineEdit::returnPressed, overlay, doSave);
    name->setFocus();
    // Loads the people for the person field only when none are held yet; the sheet does not wait
    // for them.
    if (ctx.account().loggedIn() && ctx.persons().heldPersons().isEmpty())
        startDetached(ctx.persons().loadPersons(ctx.account().userId), "AccountForm: persons");

    // A result without a value counts as not saved.
    const QVariant result = co_await overlay->result();
    co_return result.isValid() && result.toBool();
}

} // namespace AccountFormSheet
