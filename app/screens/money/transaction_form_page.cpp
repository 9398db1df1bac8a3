/*
 * Draws the form for entering or editing one transaction and carries it from typed or picked input
 * to a save. The widgets mirror m_state: a user action changes the state first, then refresh() or
 * a chip redraw copies it back to the screen, and save() validates the state, turns it into fields
 * and hands them to the transaction provider. Picking, loading, the AI reading and saving are
 * coroutines started detached, so the page can be destroyed while one is suspended. They hold a
 * QPointer to the page and test it before they change its state or widgets. A change signalled by
 * the provider runs the same refresh(), which is why redrawing must be harmless at any moment,
 * even while the user types.
 */
#include "screens/money/transaction_form_page.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "services/transaction_service.h"
#include "controls/app_toast.h"
#include "controls/async_submit_button.h"
#include "controls/date_time_pickers.h"
#include "controls/flow_layout.h"
#include "controls/material_icon.h"
#include "controls/page_column.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "controls/page_width.h"
#include "controls/person_picker.h"
#include "controls/select_field.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "screens/money/account_picker_sheet.h"
#include "screens/money/category_picker_sheet.h"
#include "screens/money/new_account_dialog.h"
#include "services/fire_and_forget.h"
#include "utils/account_types.h"
#include "utils/api_error.h"
#include "utils/clock.h"
#include "utils/money_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace TransactionFormLogic;

namespace {

QDate today()
{
    return Clock::now().date();
}

// Builds a hidden message label for one field. While hidden it takes no room in its layout, so the
// form closes up until showValidation() gives it text. Plain text format keeps a message from
// being read as markup.
QLabel *errorText(const char *objectName)
{
    auto *label = new QLabel;
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(label, Theme::TextRole::Error);
    label->setVisible(false);
    return label;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::font(Theme::kFontCaption, QFont::Medium));
    Theme::setTextRole(label, Theme::TextRole::Secondary);
    return label;
}

// Builds the rounded button used for persons, tags and their add buttons. With no icon name the
// button has text alone; an empty text with an icon gives an icon-only chip, and such a chip needs
// an accessible name from its caller. refreshPersons() edits this style sheet by searching for its
// text colour, so the two must be changed together.
QPushButton *chip(const QString &text, const QString &icon = {})
{
    auto *b = new QPushButton(text);
    if (!icon.isEmpty())
        b->setIcon(MaterialIcon::icon(icon, QColor::fromRgba(Theme::kTextStrong), 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #EDEFF2; color: #42484F; border: none;"
                                    " border-radius: 14px; padding: 5px 12px; }"
                                    "QPushButton:hover { background: #E3E6EA; }"
                                    "QPushButton:focus { border: 2px solid #4A90D9; }"));
    return b;
}

QColor directionColor(const QString &direction)
{
    return TransactionDirection::fromValue(direction).color();
}

} // namespace

// Builds the widgets from top to bottom, connects them and ends with one refresh(). A record
// passed in puts the page in edit mode for its whole life; without one it creates a new
// transaction. Nothing is loaded here: that waits for the first show, so until then names come
// from what the providers already hold.
TransactionFormPage::TransactionFormPage(AppContext &ctx, std::optional<Transaction> transaction, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_editing(std::move(transaction))
{
    setObjectName(QStringLiteral("transactionFormPage"));
    // The state has to exist before the widgets, because the amount and note editors below take
    // their first text from it.
    m_state = m_editing ? fromRecord(*m_editing, today()) : newState(today());

    QVBoxLayout *outer = PageColumn::fill(this);
    auto *bar = new PageTitleBar(m_editing ? QStringLiteral("编辑记账") : QStringLiteral("记一笔"));
    outer->addWidget(bar);
    const PageColumn::Scroll scroll = PageColumn::scroll({.top = 12, .bottom = 24}, 10);
    scroll.area->setAccessibleName(m_editing ? QStringLiteral("编辑记账") : QStringLiteral("记一笔"));
    scroll.content->setObjectName(QStringLiteral("transactionFormContent"));
    QVBoxLayout *column = scroll.column;
    outer->addWidget(scroll.area, 1);

    // 1. Quick entry.
    auto *quickRow = new QHBoxLayout;
    m_quick = new QLineEdit;
    m_quick->setObjectName(QStringLiteral("transactionQuickEntry"));
    m_quick->setPlaceholderText(QStringLiteral("一句话记账，如：请张三吃饭300"));
    m_quick->setAccessibleName(QStringLiteral("一句话记账"));
    m_quick->setMinimumHeight(44);
    m_quick->addAction(MaterialIcon::icon(u"auto_awesome", QColor::fromRgba(Theme::kPrimary), 20),
                       QLineEdit::LeadingPosition);
    m_readButton = new QPushButton(QStringLiteral("识别"));
    m_readButton->setObjectName(QStringLiteral("transactionQuickRead"));
    m_readButton->setMinimumHeight(44);
    m_readButton->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(m_readButton, "primary");
    quickRow->addWidget(m_quick, 1);
    quickRow->addWidget(m_readButton);
    column->addLayout(quickRow);

    // 2. Direction.
    auto *directions = new QHBoxLayout;
    directions->setSpacing(8);
    // This local lambda hides the member function of the same name inside the constructor. The
    // value, such as "expense", serves as the end of the object name, as the key to the checked
    // colour and as the argument the click passes to setDirection().
    const auto directionButton = [&](const QString &label, const QString &value) {
        auto *b = new QPushButton(label);
        b->setObjectName(QStringLiteral("direction_") + value);
        // The three buttons share no button group. A click on the active one would switch it off
        // by itself; the refresh() inside setDirection() then sets all three from the state, so
        // exactly the current direction stays checked.
        b->setCheckable(true);
        b->setMinimumHeight(40);
        b->setCursor(Qt::PointingHandCursor);
        const QString color = directionColor(value).name();
        b->setStyleSheet(QStringLiteral("QPushButton { background: #EDEFF2; color: #1F2329; border: none;"
                                        " border-radius: 10px; font-weight: 600; }"
                                        "QPushButton:checked { background: %1; color: white; }"
                                        "QPushButton:focus { border: 2px solid #2C5F8E; }")
                             .arg(color));
        connect(b, &QPushButton::clicked, this, [this, value] { setDirection(value); });
        directions->addWidget(b, 1);
        return b;
    };
    m_expense = directionButton(QStringLiteral("支出"), QStringLiteral("expense"));
    m_income = directionButton(QStringLiteral("收入"), QStringLiteral("income"));
    m_transfer = directionButton(QStringLiteral("转账"), QStringLiteral("transfer"));
    column->addLayout(directions);

    // 3. Amount.
    column->addWidget(caption(QStringLiteral("金额")));
    m_amount = new QLineEdit(m_state.amountText);
    m_amount->setObjectName(QStringLiteral("transactionAmount"));
    m_amount->setAccessibleName(QStringLiteral("金额"));
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setMinimumHeight(48);
    m_amount->setFont(Theme::font(22, QFont::Bold));
    m_amount->addAction(MaterialIcon::icon(u"currency_yuan", QColor::fromRgba(Theme::kTextMuted), 20),
                        QLineEdit::LeadingPosition);
    m_amountError = errorText("transactionAmountError");
    column->addWidget(m_amount);
    column->addWidget(m_amountError);

    // 4. Category.
    m_categoryBox = new QWidget;
    auto *categoryColumn = new QVBoxLayout(m_categoryBox);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    categoryColumn->setSpacing(4);
    m_category = new SelectField(QStringLiteral("收支项目"), QString(),
                                 [this] { startDetached(pickCategory(), "TransactionForm: category"); },
                                 QStringLiteral("category"));
    m_category->setObjectName(QStringLiteral("transactionCategory"));
    m_category->setAccessibleName(QStringLiteral("收支项目"));
    m_category->setPlaceholder(QStringLiteral("点击选择"));
    m_categoryError = errorText("transactionCategoryError");
    categoryColumn->addWidget(m_category);
    categoryColumn->addWidget(m_categoryError);
    column->addWidget(m_categoryBox);

    // 5. Persons.
    m_personsBox = new QWidget;
    auto *personsColumn = new QVBoxLayout(m_personsBox);
    personsColumn->setContentsMargins(0, 0, 0, 0);
    personsColumn->setSpacing(4);
    personsColumn->addWidget(caption(QStringLiteral("关联人")));
    m_personsChips = new QWidget;
    m_personsChips->setObjectName(QStringLiteral("transactionPersons"));
    m_personsFlow = new FlowLayout(m_personsChips, 6, 6);
    m_personsFlow->setContentsMargins(0, 0, 0, 0);
    personsColumn->addWidget(m_personsChips);
    column->addWidget(m_personsBox);

    // 6. Account, with the balance beside it.
    m_balance = new QLabel;
    m_balance->setObjectName(QStringLiteral("transactionAccountBalance"));
    m_balance->setFont(Theme::font(Theme::kFontSmall, QFont::Medium));
    // In Qt, darker(130) divides the colour's brightness by 1.3, so the balance keeps the hue of
    // income in a deeper shade.
    Theme::setTextColor(m_balance, TransactionDirection(TransactionDirection::income).color().darker(130));
    m_account = new SelectField(QStringLiteral("收支账户"), QString(),
                                [this] { startDetached(pickAccount(), "TransactionForm: account"); },
                                QStringLiteral("account_balance_wallet"), m_balance);
    m_account->setObjectName(QStringLiteral("transactionAccount"));
    m_account->setPlaceholder(QStringLiteral("点击选择"));
    m_accountError = errorText("transactionAccountError");
    column->addWidget(m_account);
    column->addWidget(m_accountError);

    // 7. Target account (transfer).
    m_targetBox = new QWidget;
    auto *targetColumn = new QVBoxLayout(m_targetBox);
    targetColumn->setContentsMargins(0, 0, 0, 0);
    targetColumn->setSpacing(4);
    m_target = new SelectField(QStringLiteral("转入账户"), QString(),
                               [this] { startDetached(pickTarget(), "TransactionForm: target"); },
                               QStringLiteral("input"));
    m_target->setObjectName(QStringLiteral("transactionTarget"));
    m_target->setAccessibleName(QStringLiteral("转入账户"));
    m_target->setPlaceholder(QStringLiteral("点击选择"));
    m_targetError = errorText("transactionTargetError");
    targetColumn->addWidget(m_target);
    targetColumn->addWidget(m_targetError);
    column->addWidget(m_targetBox);

    // 8. Date with the quick dates.
    auto *dateRow = new QHBoxLayout;
    m_date = new SelectField(QStringLiteral("日期"), QString(),
                             [this] { startDetached(pickDate(), "TransactionForm: date"); },
                             QStringLiteral("event"));
    m_date->setObjectName(QStringLiteral("transactionDate"));
    m_date->setAccessibleName(QStringLiteral("日期"));
    m_quickDates = new QToolButton;
    m_quickDates->setObjectName(QStringLiteral("transactionQuickDates"));
    m_quickDates->setToolTip(QStringLiteral("快捷日期"));
    m_quickDates->setAccessibleName(QStringLiteral("快捷日期"));
    m_quickDates->setIcon(MaterialIcon::icon(u"today", QColor::fromRgba(Theme::kPrimary), 22));
    m_quickDates->setFixedSize(44, 44);
    m_quickDates->setAutoRaise(true);
    m_quickDates->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_quickDates);
    // Both entries ask for the date when they are chosen, not when the menu is built, so a page
    // left open past midnight still gives the right day.
    menu->addAction(QStringLiteral("今天"), this, [this] { setDate(today()); });
    menu->addAction(QStringLiteral("昨天"), this, [this] { setDate(today().addDays(-1)); });
    m_quickDates->setMenu(menu);
    dateRow->addWidget(m_date, 1);
    dateRow->addWidget(m_quickDates);
    column->addLayout(dateRow);

    // 9. Note.
    column->addWidget(caption(QStringLiteral("备注")));
    m_note = new QPlainTextEdit(m_state.note);
    m_note->setObjectName(QStringLiteral("transactionNote"));
    m_note->setAccessibleName(QStringLiteral("备注"));
    m_note->setFixedHeight(80);
    // Tab leaves the note for the next field instead of inserting a tab character, which keeps the
    // form usable from the keyboard.
    m_note->setTabChangesFocus(true);
    column->addWidget(m_note);

    // 10. Tags.
    column->addWidget(caption(QStringLiteral("标签")));
    m_tagsChips = new QWidget;
    m_tagsChips->setObjectName(QStringLiteral("transactionTags"));
    m_tagsFlow = new FlowLayout(m_tagsChips, 6, 6);
    m_tagsFlow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tagsChips);
    m_tagEntry = new QWidget;
    auto *tagRow = new QHBoxLayout(m_tagEntry);
    tagRow->setContentsMargins(0, 0, 0, 0);
    m_tagInput = new QLineEdit;
    m_tagInput->setObjectName(QStringLiteral("transactionTagInput"));
    m_tagInput->setPlaceholderText(QStringLiteral("输入标签，如：餐饮、旅行"));
    m_tagInput->setAccessibleName(QStringLiteral("标签"));
    m_tagInput->setMinimumHeight(40);
    auto *tagOk = new QToolButton;
    tagOk->setObjectName(QStringLiteral("transactionTagConfirm"));
    tagOk->setIcon(MaterialIcon::icon(u"check", QColor::fromRgba(Theme::kPrimary), 22));
    tagOk->setToolTip(QStringLiteral("添加"));
    tagOk->setAccessibleName(QStringLiteral("添加标签"));
    tagOk->setAutoRaise(true);
    tagRow->addWidget(m_tagInput, 1);
    tagRow->addWidget(tagOk);
    m_tagEntry->setVisible(false);
    column->addWidget(m_tagEntry);
    // Shared by the check button and the Return key. A blank or repeated tag adds nothing, yet the
    // entry still empties and closes. The last refreshTags() is needed even after a successful
    // add: the redraw inside addTag() ran while the entry was still visible and so built the add
    // chip without its text.
    const auto confirmTag = [this] {
        addTag(m_tagInput->text());
        m_tagInput->clear();
        m_tagEntry->setVisible(false);
        refreshTags();
    };
    connect(tagOk, &QToolButton::clicked, this, confirmTag);
    connect(m_tagInput, &QLineEdit::returnPressed, this, confirmTag);

    // 11. Save.
    column->addSpacing(8);
    m_save = new AsyncSubmitButton(QStringLiteral("保存"), [this] { startDetached(save(), "TransactionForm: save"); });
    m_save->setObjectName(QStringLiteral("transactionSave"));
    column->addWidget(m_save);
    column->addStretch(1);

    connect(m_readButton, &QPushButton::clicked, this,
            [this] { startDetached(readQuickEntry(), "TransactionForm: AI"); });
    connect(m_quick, &QLineEdit::returnPressed, this,
            [this] { startDetached(readQuickEntry(), "TransactionForm: AI"); });
    // textEdited fires for typing but not for setText(), so the setText() in refresh() does not
    // come back through here. Storing each keystroke also keeps state and editor equal, which lets
    // a refresh in the middle of typing leave the editor alone. The old amount message goes at the
    // first edit; the new text is judged at the next save.
    connect(m_amount, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.amountText = text;
        m_amountError->setVisible(false);
    });
    // Unlike textEdited, textChanged also fires when refresh() sets the note. That does no harm,
    // because the text written back is the one just taken from the state.
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] { m_state.note = m_note->toPlainText(); });
    connect(&m_ctx.transactions(), &TransactionProvider::changed, this, &TransactionFormPage::refresh);
    // Must stay last: it reads and writes the widgets created above, and a pointer not yet set
    // would be used if it ran earlier.
    refresh();
}

TransactionFormPage::~TransactionFormPage() = default;

// Does its work on the first show alone; coming back to the page later neither moves the focus nor
// loads again. A new transaction starts in the amount field, while an edit leaves the focus where
// it is.
void TransactionFormPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    if (!m_editing)
        m_amount->setFocus();
    // A zero timer puts the load off until control returns to the event loop, after this show
    // event has been handled. With the page as context object, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { startDetached(loadReferenceData(), "TransactionForm: load"); });
}

// Maps a direction value to its button. A value other than "income" or "transfer" gives the
// expense button, so the result is never a missing case.
QPushButton *TransactionFormPage::directionButton(const QString &direction) const
{
    if (direction == QLatin1String("income"))
        return m_income;
    if (direction == QLatin1String("transfer"))
        return m_transfer;
    return m_expense;
}

// Maps a field name to its message label; a name other than "amount", "category" or "account"
// gives the target account's label.
QLabel *TransactionFormPage::errorLabel(const QString &field) const
{
    if (field == QLatin1String("amount"))
        return m_amountError;
    if (field == QLatin1String("category"))
        return m_categoryError;
    if (field == QLatin1String("account"))
        return m_accountError;
    return m_targetError;
}

// Fetches what the pickers and name lookups need, then fills in a starting category if there is
// still none. An edited record's own category is kept, and so is one the user chose while the load
// was running.
QCoro::Task<void> TransactionFormPage::loadReferenceData()
{
    QPointer<TransactionFormPage> self(this);
    const AppContext::Account account = m_ctx.account();
    TransactionProvider &provider = m_ctx.transactions();
    // Persons are loaded when someone is logged in and none are held yet. This load is not
    // awaited, so a slow answer does not hold up the categories and accounts.
    if (account.loggedIn() && m_ctx.persons().heldPersons().isEmpty())
        startDetached(m_ctx.persons().loadPersons(account.userId), "TransactionForm: persons");
    // A QCoro task starts running when it is called, so both requests are under way before the
    // first co_await. The wait is then about as long as the slower of the two, not their sum.
    QCoro::Task<void> categories = m_ctx.transactions().loadCategories();
    QCoro::Task<void> accounts = m_ctx.transactions().loadAccounts(account.userId);
    co_await std::move(categories);
    co_await std::move(accounts);
    if (!self)
        co_return;
    // Tested after the wait because the default depends on the loaded list and on the direction as
    // it is now. For a transfer the default is empty, so the field stays empty.
    if (m_state.categoryId.isEmpty())
        m_state.categoryId = defaultCategory(provider.categories(), m_state.direction);
    refresh();
}

// Changes the direction through the shared rules, then hides the category and target messages,
// since switching may clear or hide the very fields they spoke of. The amount and account messages
// remain, as those fields are shown for all three directions.
void TransactionFormPage::setDirection(const QString &direction)
{
    switchDirection(m_state, direction, m_ctx.transactions().categories());
    m_categoryError->setVisible(false);
    m_targetError->setVisible(false);
    refresh();
}

// An invalid date leaves the old one in place, so the state's date cannot be lost through this
// setter.
void TransactionFormPage::setDate(QDate date)
{
    if (date.isValid())
        m_state.date = date;
    refresh();
}

void TransactionFormPage::setCategory(const QString &id)
{
    m_state.categoryId = id;
    m_categoryError->setVisible(false);
    refresh();
}

// Goes through chooseAccount() instead of writing the id directly, because a transfer must not
// have the same account on both sides. With source A and target B, choosing B as the source clears
// the target, and the refresh() then shows the target field empty.
void TransactionFormPage::setAccount(const QString &id)
{
    chooseAccount(m_state, id);
    m_accountError->setVisible(false);
    refresh();
}

void TransactionFormPage::setTarget(const QString &id)
{
    m_state.targetAccountId = id;
    m_targetError->setVisible(false);
    refresh();
}

// Redraws the person chips alone, as no other widget depends on the persons. An empty list is
// valid and brings back the prompt chip.
void TransactionFormPage::setPersons(const QStringList &ids)
{
    m_state.personIds = ids;
    refreshPersons();
}

// The qualified name reaches the rule in TransactionFormLogic; the bare name would find this
// member. The chips are rebuilt if the tag was really added.
void TransactionFormPage::addTag(const QString &text)
{
    if (TransactionFormLogic::addTag(m_state, text))
        refreshTags();
}

void TransactionFormPage::removeTag(const QString &text)
{
    m_state.tags.removeAll(text);
    refreshTags();
}

// Copies the whole state to the widgets and changes none of the form's choices, so it can run
// after any change and as often as needed.
void TransactionFormPage::refresh()
{
    const TransactionProvider &provider = m_ctx.transactions();
    const bool transfer = m_state.direction == QLatin1String("transfer");
    m_expense->setChecked(m_state.direction == QLatin1String("expense"));
    m_income->setChecked(m_state.direction == QLatin1String("income"));
    m_transfer->setChecked(transfer);
    // Text is set only when it differs. Setting the same text again would move the cursor and drop
    // the selection, which the user would notice whenever the provider signals a change during
    // typing. The note below is guarded for the same reason.
    if (m_amount->text() != m_state.amountText)
        m_amount->setText(m_state.amountText);
    if (m_note->toPlainText() != m_state.note)
        m_note->setPlainText(m_state.note);
    m_categoryBox->setVisible(!transfer);
    // The persons are hidden for a transfer but stay in the state, so switching back to expense or
    // income shows them again.
    m_personsBox->setVisible(!transfer);
    m_targetBox->setVisible(transfer);
    m_category->setValue(categoryDisplayName(provider.categories(), m_state.categoryId));

    QString accountName;
    QString targetName;
    // Stays empty when the chosen id is not among the loaded accounts. The field then shows no
    // name and the balance is hidden, but the id itself remains in the state, and the name appears
    // once a refresh finds the account.
    std::optional<double> balance;
    for (const Account &a : provider.accounts()) {
        if (a.id() == m_state.accountId) {
            accountName = a.name();
            balance = a.balance();
        }
        // A separate test, not an else: one pass over the accounts serves both the source and the
        // target.
        if (a.id() == m_state.targetAccountId)
            targetName = a.name();
    }
    m_account->setValue(accountName);
    m_account->setAccessibleName(transfer ? QStringLiteral("转出账户") : QStringLiteral("收支账户"));
    // The visible caption is found by the object name of a label inside the field. Should that
    // name change, the lookup finds nothing and the caption keeps its first wording, while the
    // accessible name set above still follows the direction.
    if (auto *label = m_account->findChild<QLabel *>(QStringLiteral("selectFieldLabel")))
        label->setText(transfer ? QStringLiteral("转出账户") : QStringLiteral("收支账户"));
    m_balance->setText(balance ? QStringLiteral("余额 ¥") + formatMoney(*balance) : QString());
    m_balance->setVisible(bool(balance) && !accountName.isEmpty());
    m_target->setValue(targetName);
    m_date->setValue(m_state.date.toString(QStringLiteral("yyyy-MM-dd")));
    refreshPersons();
    refreshTags();
}

void TransactionFormPage::refreshPersons()
{
    // takeAt() removes the item from the layout and passes it to the caller. Deleting a layout
    // item does not delete its widget, so the widget goes first and then the item; otherwise old
    // chips would stay visible under the new ones.
    while (QLayoutItem *item = m_personsFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QHash<QString, QString> names;
    for (const Person &p : m_ctx.persons().heldPersons())
        names.insert(p.id(), p.name());
    const auto open = [this] { startDetached(pickPersons(), "TransactionForm: persons"); };
    if (m_state.personIds.isEmpty()) {
        auto *b = chip(QStringLiteral("点击选择（可多选）"), QStringLiteral("person_add"));
        b->setObjectName(QStringLiteral("transactionPersonsPick"));
        // Greys the prompt by replacing the colour text in the chip's style sheet. The search text
        // must match the one in chip() exactly, or the replacement does nothing and the prompt
        // looks like a chosen person.
        b->setStyleSheet(b->styleSheet().replace(QStringLiteral("color: #42484F"), QStringLiteral("color: #8A9099")));
        connect(b, &QPushButton::clicked, this, open);
        m_personsFlow->addWidget(b);
        return;
    }
    for (const QString &id : std::as_const(m_state.personIds)) {
        // An id without a held person gives an empty name and is shown as unknown. The chip is
        // still drawn, so the user sees that the transaction has such a link, and the id is kept
        // for the save.
        const QString name = names.value(id);
        auto *b = chip(name.isEmpty() ? QStringLiteral("未知") : name, QStringLiteral("person"));
        connect(b, &QPushButton::clicked, this, open);
        m_personsFlow->addWidget(b);
    }
    auto *more = chip(QString(), QStringLiteral("edit"));
    more->setObjectName(QStringLiteral("transactionPersonsPick"));
    more->setToolTip(QStringLiteral("选择关联人"));
    more->setAccessibleName(QStringLiteral("选择关联人"));
    connect(more, &QPushButton::clicked, this, open);
    m_personsFlow->addWidget(more);
}

// Rebuilds the tag chips from the state and puts the add chip after them. A click on a tag's chip
// removes that tag.
void TransactionFormPage::refreshTags()
{
    while (QLayoutItem *item = m_tagsFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &tag : std::as_const(m_state.tags)) {
        auto *b = chip(tag, QStringLiteral("close"));
        // Right-to-left layout moves the close icon to the far side of the text, where a remove
        // mark is expected.
        b->setLayoutDirection(Qt::RightToLeft);
        b->setToolTip(QStringLiteral("移除标签"));
        b->setAccessibleName(QStringLiteral("移除标签 ") + tag);
        connect(b, &QPushButton::clicked, this, [this, tag] { removeTag(tag); });
        m_tagsFlow->addWidget(b);
    }
    // While the entry row is open the add chip shrinks to its icon. The result depends on the
    // row's visibility at this moment, so code that shows or hides the row must call this method
    // afterwards.
    const bool open = m_tagEntry->isVisible();
    auto *add = chip(open ? QString() : QStringLiteral("添加标签"), QStringLiteral("add"));
    add->setObjectName(QStringLiteral("transactionAddTag"));
    add->setAccessibleName(QStringLiteral("添加标签"));
    connect(add, &QPushButton::clicked, this, [this] {
        m_tagEntry->setVisible(true);
        m_tagInput->setFocus();
        refreshTags();
    });
    m_tagsFlow->addWidget(add);
}

// Shows all four messages at once; an empty text hides its label. Passing an empty Validation
// therefore clears the form's messages.
void TransactionFormPage::showValidation(const Validation &v)
{
    m_validation = v;
    const auto show = [](QLabel *label, const QString &text) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    show(m_amountError, v.amount);
    show(m_categoryError, v.category);
    show(m_accountError, v.account);
    show(m_targetError, v.target);
}

// Validates, sends and reports. The result is true when the provider says the transaction was
// stored; a save already running, a failed validation or a missing token each give false before
// anything is sent.
QCoro::Task<bool> TransactionFormPage::save()
{
    // Stops a second click or call from storing the same transaction twice while the first request
    // is still out.
    if (m_saving)
        co_return false;
    // Read from the editors once more so that text set by code, which textEdited does not report,
    // is part of what is validated and sent.
    m_state.amountText = m_amount->text();
    m_state.note = m_note->toPlainText();
    const Validation v = validate(m_state);
    showValidation(v);
    if (!v.ok())
        co_return false;
    const AppContext::Account account = m_ctx.account();
    if (!account.token)
        co_return false;
    QPointer<TransactionFormPage> self(this);
    m_saving = true;
    m_save->setBusy(true);
    TransactionProvider &provider = m_ctx.transactions();
    // The dereference relies on the validation above having accepted the amount; it must not move
    // before that check. The text "12.5" becomes 1250 cents, so the amount leaves the form as a
    // whole number.
    const qint64 cents = *parseAmountCents(m_state.amountText);
    // The editing flag has to agree with the branch below: fields built by the rules for a new
    // transaction would leave out a note the user had just cleared, and the update would not clear
    // it.
    TransactionFields fields = toFields(m_state, cents, provider.categories(), isEditing());
    bool saved = false;
    if (m_editing) {
        QCoro::Task<bool> updating = m_ctx.transactions().updateTransaction(m_editing->id(), std::move(fields));
        saved = co_await std::move(updating);
    } else {
        QCoro::Task<bool> creating = m_ctx.transactions().createTransaction(account.userId, std::move(fields));
        saved = co_await std::move(creating);
    }
    // The page may have been destroyed during the request. The result is returned from the
    // coroutine's own frame, without touching any member.
    if (!self)
        co_return saved;
    m_saving = false;
    m_save->setBusy(false);
    if (saved) {
        // The toast is raised while the page is still in its stack. After close() nothing but the
        // local result is read.
        showAppToast(this, isEditing() ? QStringLiteral("已保存") : QStringLiteral("记账成功"), {.success = true});
        close();
    } else {
        // On failure the page stays open with its input, so the user can try again. The provider's
        // message is preferred, with a general one when it has none.
        showAppToast(this, provider.errorMessage().value_or(QStringLiteral("保存失败，请检查网络后重试")),
                     {.error = true});
    }
    co_return saved;
}

// Does nothing when the page is not inside a page stack, for instance when it is shown on its own.
void TransactionFormPage::close()
{
    if (PageStack *stack = PageStack::of(this))
        stack->remove(this);
}

// Sends the one-line entry to be read and merges the answer into the form. It does not save: the
// user checks the fields and presses save.
QCoro::Task<void> TransactionFormPage::readQuickEntry()
{
    const QString text = m_quick->text().trimmed();
    // The flag is needed besides the disabled button, because Return in the entry field starts
    // this method too.
    if (text.isEmpty() || m_reading || !m_ctx.account().token)
        co_return;
    QPointer<TransactionFormPage> self(this);
    m_reading = true;
    m_readButton->setEnabled(false);
    m_readButton->setText(QStringLiteral("识别中…"));
    QString failure;
    std::optional<Json> reply;
    try {
        QCoro::Task<Json> reading = m_ctx.transactions().parseTransaction(text);
        reply = co_await std::move(reading);
    } catch (...) {
        // The failure is kept as text so that success and failure both pass the same check that
        // the page still exists before the button is restored. An empty reply after this point
        // means the request failed.
        failure = AppError::from(std::current_exception());
    }
    if (!self)
        co_return;
    m_reading = false;
    m_readButton->setEnabled(true);
    m_readButton->setText(QStringLiteral("识别"));
    if (!reply) {
        showAppToast(this, QStringLiteral("识别失败：") + failure, {.error = true});
        co_return;
    }
    QHash<QString, QString> persons;
    for (const Person &p : m_ctx.persons().heldPersons())
        persons.insert(p.id(), p.name());
    const TransactionProvider &provider = m_ctx.transactions();
    // Merged into the state as it is now, not as it was when the request began, so what the user
    // typed meanwhile stays unless the answer replaces it.
    applyAiReading(m_state, *reply, Known{provider.categories(), provider.accounts(), persons});
    // The messages belonged to values that may just have changed. They are cleared together, and
    // the next save checks every field again.
    showValidation({});
    refresh();
    showAppToast(this, aiMessage(*reply));
}

QCoro::Task<void> TransactionFormPage::pickCategory()
{
    QPointer<TransactionFormPage> self(this);
    TransactionProvider &provider = m_ctx.transactions();
    CategoryPickerSheet::Options options;
    // The picker knows two kinds of category, so a direction other than expense counts as income.
    // The field is hidden for a transfer.
    options.direction = m_state.direction == QLatin1String("expense") ? QStringLiteral("expense")
                                                                      : QStringLiteral("income");
    options.all = provider.categories();
    options.tops = topLevel(options.all, options.direction);
    options.selectedId = m_state.categoryId;
    options.create = [this, self, &provider, direction = options.direction](
                         QString name) -> QCoro::Task<std::optional<TransactionCategory>> {
        try {
            QCoro::Task<Json> creating = m_ctx.transactions().createTransactionCategory(direction, name);
            const Json made = co_await std::move(creating);
            // The list is reloaded before the new category is returned, because setCategory()
            // leads to a lookup by id among the provider's categories; without it the field would
            // have no name to show.
            QCoro::Task<void> reloading = m_ctx.transactions().loadCategories();
            co_await std::move(reloading);
            if (made.is_object() && made.contains("id"))
                co_return TransactionCategory(made);
        } catch (...) {
            if (self)
                showAppToast(this, QStringLiteral("创建失败: ") + AppError::from(std::current_exception()),
                             {.error = true});
        }
        co_return std::nullopt;
    };
    QCoro::Task<std::optional<TransactionCategory>> picking = CategoryPickerSheet::pick(this, std::move(options));
    const std::optional<TransactionCategory> chosen = co_await std::move(picking);
    if (self && chosen)
        setCategory(chosen->id());
}

QCoro::Task<void> TransactionFormPage::pickPersons()
{
    QPointer<TransactionFormPage> self(this);
    QCoro::Task<std::optional<QStringList>> picking =
        PersonPicker::pickMulti(m_ctx, this, m_state.personIds, QStringLiteral("选择关联人"));
    const std::optional<QStringList> chosen = co_await std::move(picking);
    // No value leaves the persons as they were, while an empty list is a real choice and removes
    // them all.
    if (self && chosen)
        setPersons(*chosen);
}

// Serves both account pickers. The dialog opens over the given widget, and the page is checked
// again after the answer, so nothing is created for a form that is gone. A refused dialog, an
// error or a reply without an "id" gives no account.
QCoro::Task<std::optional<Account>> TransactionFormPage::createAccount(QWidget *context)
{
    QPointer<TransactionFormPage> self(this);
    TransactionProvider &provider = m_ctx.transactions();
    QCoro::Task<std::optional<Json>> asking = NewAccountDialog::ask(m_ctx, context, accountTypeOptions(provider.accounts()));
    const std::optional<Json> answer = co_await std::move(asking);
    if (!answer || !self)
        co_return std::nullopt;
    try {
        const Json &a = *answer;
        // A person is passed on when the answer holds a string; a null there becomes no person
        // instead of an empty id.
        const std::optional<QString> person = a["person_id"].is_string() ? std::optional(jStr(a["person_id"]))
                                                                         : std::nullopt;
        QCoro::Task<Json> creating = m_ctx.transactions().createAccount(jStr(a["account_type"]), jStr(a["name"]), person);
        const Json made = co_await std::move(creating);
        // Reloaded for the same reason as the categories: the name and balance in refresh() come
        // from the provider's list, not from the account returned here.
        QCoro::Task<void> reloading = m_ctx.transactions().loadAccounts(m_ctx.account().userId);
        co_await std::move(reloading);
        if (made.is_object() && made.contains("id"))
            co_return Account(made);
    } catch (...) {
        if (self)
            showAppToast(this, QStringLiteral("创建失败: ") + AppError::from(std::current_exception()),
                         {.error = true});
    }
    co_return std::nullopt;
}

QCoro::Task<void> TransactionFormPage::pickAccount()
{
    QPointer<TransactionFormPage> self(this);
    const bool transfer = m_state.direction == QLatin1String("transfer");
    AccountPickerSheet::Options options;
    options.accounts = m_ctx.transactions().accounts();
    options.selectedId = m_state.accountId;
    // For expense and income the "iou" accounts are left out; a transfer may take money from one.
    options.hideIou = !transfer;
    options.title = transfer ? QStringLiteral("选择转出账户") : QStringLiteral("选择收支账户");
    options.create = [this](QWidget *context) { return createAccount(context); };
    QCoro::Task<std::optional<Account>> picking = AccountPickerSheet::pick(this, std::move(options));
    const std::optional<Account> chosen = co_await std::move(picking);
    if (self && chosen)
        setAccount(chosen->id());
}

QCoro::Task<void> TransactionFormPage::pickTarget()
{
    QPointer<TransactionFormPage> self(this);
    AccountPickerSheet::Options options;
    options.accounts = m_ctx.transactions().accounts();
    options.selectedId = m_state.targetAccountId;
    // Leaves out the source account, so a transfer to itself cannot be picked here. The opposite
    // order, changing the source to the present target, is handled in setAccount().
    options.excludeId = m_state.accountId;
    options.title = QStringLiteral("选择转入账户");
    options.create = [this](QWidget *context) { return createAccount(context); };
    QCoro::Task<std::optional<Account>> picking = AccountPickerSheet::pick(this, std::move(options));
    const std::optional<Account> chosen = co_await std::move(picking);
    if (self && chosen)
        setTarget(chosen->id());
}

QCoro::Task<void> TransactionFormPage::pickDate()
{
    QPointer<TransactionFormPage> self(this);
    // The leading :: is required: the member of the same name would otherwise hide the free
    // function. The picker is given 2020-01-01 and 2030-01-01 as its limits; the quick dates do
    // not pass through it.
    QCoro::Task<std::optional<QDate>> picking =
        ::pickDate(this, m_state.date, QDate(2020, 1, 1), QDate(2030, 1, 1));
    const std::optional<QDate> day = co_await std::move(picking);
    if (self && day)
        setDate(*day);
}
