/*
 * Lets the user choose an account from a bottom sheet, or create one on the way. View builds the
 * sheet's widgets and reports clicks as signals; pick() opens the overlay, turns those signals
 * into overlay->finish(id) and waits for the result. It then maps the id back to an account,
 * looking first at one just created and then at the accounts that were listed. The row delegate
 * reads its texts and the chosen flag from item roles that View fills.
 */
#include "screens/money/account_picker_sheet.h"

#include "config/theme.h"
#include "controls/bottom_sheet.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"
#include "controls/modal_overlay.h"
#include "controls/row_painter.h"
#include "screens/money/transaction_form_logic.h"
#include "services/fire_and_forget.h"
#include "utils/account_types.h"
#include "utils/money_format.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

// The name is kept in the item's own display text; these roles carry the rest, and IdRole is what
// a click reports.
enum Roles { TypeRole = Qt::UserRole + 1, BalanceRole, ChosenRole, IdRole };

const QColor kGreen(0x2E, 0x9E, 0x4F);
const QColor kDarkGreen(0x1B, 0x5E, 0x20);

// Name over kind, the balance and the check at the end.
class AccountRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), 60};
    }
    // Draws the hover fill first, then the disc, texts, balance and check, and the focus ring last
    // so that it lies on top.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, QColor::fromRgba(Theme::kRowHover));
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString balance = index.data(BalanceRole).toString();
        const bool chosen = index.data(ChosenRole).toBool();
        const QFont balanceFont = Theme::font(Theme::kFontBody, QFont::DemiBold);
        RowPainter::Spec spec;
        spec.hasSubtitle = true;
        // The trailing area is as wide as the balance text, plus 28 on the chosen row: 22 for the
        // check and 6 for the gap before it. The same 28 is taken off balanceRect below, so the
        // two must change together.
        spec.trailingWidth = QFontMetrics(balanceFont).horizontalAdvance(balance) + (chosen ? 28 : 0);
        const RowPainter::Layout l = RowPainter::layout(r, spec);
        // A character outside the basic plane, such as an emoji, takes two QChars. Taking one
        // would leave half a surrogate pair, so two are taken when the first is a high surrogate.
        const QString first = name.isEmpty() ? QStringLiteral("?") : name.left(name.at(0).isHighSurrogate() ? 2 : 1);
        RowPainter::paintDisc(*p, l.lead, QColor::fromRgba(Theme::kPrimary), first, Theme::font(14, QFont::Bold));
        RowPainter::paintLines(*p, l, name, index.data(TypeRole).toString(), RowPainter::lineStyle());
        p->setFont(balanceFont);
        p->setPen(kDarkGreen);
        QRect balanceRect = l.trailing;
        if (chosen)
            balanceRect.setRight(balanceRect.right() - 28);
        p->drawText(balanceRect, Qt::AlignRight | Qt::AlignVCenter, balance);
        if (chosen)
            MaterialIcon::paint(*p, QRectF(l.trailing.right() - 22, r.center().y() - 11, 22, 22), u"check", kGreen, 22);
        RowPainter::paintSeparator(*p, r, l.textLeft, 12);
        if (option.state & QStyle::State_HasFocus)
            FocusRing::paint(*p, QRectF(r).adjusted(6, 2, -6, -2), 8);
        p->restore();
    }
};

} // namespace

// Builds the sheet and its list but opens nothing. m_options is declared first in the class, so
// the title is read from the member after `options` has been moved into it. The view has no parent
// yet; pick() gives it one.
AccountPickerSheet::View::View(Options options)
    : m_options(std::move(options))
    , m_sheet(new BottomSheet(m_options.title))
    , m_list(new QListWidget)
    , m_empty(new QLabel(QStringLiteral("暂无账户，点击右上角新增")))
{
    m_sheet->setObjectName(QStringLiteral("accountPickerSheet"));
    m_sheet->setHeightShare(0.7, 0.4, 0.92);
    m_sheet->body()->setSpacing(8);
    auto *add = new QPushButton(MaterialIcon::icon(u"add", QColor::fromRgba(Theme::kPrimary), 18),
                                QStringLiteral("新增账户"));
    add->setObjectName(QStringLiteral("accountPickerAdd"));
    add->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(add, "text");
    m_sheet->actions()->addWidget(add);
    connect(add, &QPushButton::clicked, this, &View::addRequested);

    // Filtered once here; the rows, the empty text and the accounts pick() searches afterwards all
    // use this list.
    m_shown = TransactionFormLogic::offeredAccounts(m_options.accounts, m_options.hideIou, m_options.excludeId);
    m_list->setObjectName(QStringLiteral("accountPickerList"));
    m_list->setAccessibleName(m_options.title);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setItemDelegate(new AccountRowDelegate(m_list));
    for (const Account &a : std::as_const(m_shown)) {
        auto *item = new QListWidgetItem(a.name(), m_list);
        const QString balance = QStringLiteral("¥") + formatMoney(a.balance().value_or(0.0));
        const bool chosen = a.id() == m_options.selectedId;
        item->setData(TypeRole, accountTypeLabel(a.accountType()));
        item->setData(BalanceRole, balance);
        item->setData(ChosenRole, chosen);
        item->setData(IdRole, a.id());
        // Kind, balance and check are painted by the delegate, so they are spelled out here for
        // screen readers.
        item->setData(Qt::AccessibleTextRole, a.name() + QStringLiteral("，") + accountTypeLabel(a.accountType())
                                                  + QStringLiteral("，余额") + balance
                                                  + (chosen ? QStringLiteral("，已选择") : QString()));
        // Making the selected account current lets keyboard navigation start from it when pick()
        // focuses the list.
        if (chosen)
            m_list->setCurrentItem(item);
    }
    m_sheet->body()->addWidget(m_list, 1);
    m_empty->setObjectName(QStringLiteral("accountPickerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_empty, Theme::TextRole::Muted);
    m_sheet->body()->addWidget(m_empty, 1);
    // Exactly one of the two is visible. This comes after both were added to the body, since
    // setVisible(true) on a widget without a parent would open it as a window.
    m_list->setVisible(!m_shown.isEmpty());
    m_empty->setVisible(m_shown.isEmpty());

    const auto choose = [this](QListWidgetItem *item) {
        if (item)
            emit chosen(item->data(IdRole).toString());
    };
    connect(m_list, &QListWidget::itemClicked, this, choose);
    // Activation covers the keyboard, so Enter on the current row chooses it as well.
    connect(m_list, &QListWidget::itemActivated, this, choose);
}

// Completes with the chosen or newly created account, or with nothing when the sheet ends without
// a result.
QCoro::Task<std::optional<Account>> AccountPickerSheet::pick(QWidget *context, Options options)
{
    // `create` is copied out before `options` is moved into the view.
    auto create = options.create;
    auto *view = new View(std::move(options));
    BottomSheet *sheet = view->sheet();
    // The view now lives and dies with the sheet. The listed accounts are copied next, because
    // they are needed after the overlay has finished.
    view->setParent(sheet);
    const QList<Account> shown = view->shown();
    ModalOverlay *overlay = ModalOverlay::open(context, sheet, ModalOverlay::Placement::Sheet);
    // Shared between this coroutine and the one that creates an account, so the slot stays valid
    // whichever of them ends first.
    auto created = std::make_shared<std::optional<Account>>();
    QObject::connect(view, &View::chosen, overlay, [overlay](const QString &id) { overlay->finish(id); });
    QObject::connect(view, &View::addRequested, overlay, [overlay, sheet, create, created] {
        if (!create)
            return;
        // The lambda captures nothing on purpose. A coroutine lambda's captures belong to the
        // lambda object, which is gone after this handler returns, whereas its parameters are kept
        // in the coroutine frame.
        auto run = [](QPointer<ModalOverlay> overlay, QPointer<QWidget> sheet, decltype(create) create,
                      std::shared_ptr<std::optional<Account>> created) -> QCoro::Task<void> {
            if (!sheet)
                co_return;
            auto creating = create(sheet);
            std::optional<Account> made = co_await std::move(creating);
            // The account is stored before finish(), because pick() reads it once the result
            // arrives. If the sheet was closed during the creation, the new account is not
            // returned from here.
            if (made && overlay) {
                *created = made;
                overlay->finish(made->id());
            }
        };
        startDetached(run(QPointer<ModalOverlay>(overlay), QPointer<QWidget>(sheet), create, created),
                      "AccountPickerSheet: add");
    });
    view->list()->setFocus();
    const QVariant result = co_await overlay->result();
    if (!result.isValid())
        co_return std::nullopt;
    const QString id = result.toString();
    // A new account is not in `shown`, which was copied before it existed, so it has to be checked
    // for first.
    if (*created && (*created)->id() == id)
        co_return **created;
    for (const Account &a : shown) {
        if (a.id() == id)
            co_return a;
    }
    co_return std::nullopt;
}
