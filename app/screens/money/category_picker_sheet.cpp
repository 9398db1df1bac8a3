/*
 * Lets the user pick a category from a bottom sheet, or create one on the spot, and returns it to
 * the awaiting caller. pick() opens a View in a modal overlay and waits for the overlay's result,
 * which is a category id. A tapped row finishes the overlay with its id; the add button first asks
 * for a name, awaits the caller's create function and then finishes with the new id. pick()
 * finally turns the id back into a category. The tree is rebuilt from the options and the filter
 * text whenever the filter changes.
 */
#include "screens/money/category_picker_sheet.h"

#include "config/theme.h"
#include "controls/bottom_sheet.h"
#include "controls/app_dialogs.h"
#include "controls/material_icon.h"
#include "controls/modal_overlay.h"
#include "controls/search_field.h"
#include "screens/money/transaction_form_logic.h"
#include "services/fire_and_forget.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace TransactionFormLogic;

namespace {

// Draws a white initial on a coloured disc. The pixmap has 56 pixels at a ratio of 2, so painting
// uses 28 by 28 logical units, which matches the tree's icon size.
QIcon badge(const QString &name, const QColor &color)
{
    QPixmap pm(56, 56);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 28, 28));
    p.setPen(Qt::white);
    p.setFont(Theme::font(13, QFont::Bold));
    // A first character outside the basic plane, such as an emoji, takes two UTF-16 units; taking
    // one would leave half a character. An empty name gives "?".
    const QString first = name.isEmpty() ? QStringLiteral("?") : name.left(name.at(0).isHighSurrogate() ? 2 : 1);
    p.drawText(QRectF(0, 0, 28, 28), Qt::AlignCenter, first);
    return QIcon(pm);
}

// Item data role that carries the category id, which is what a tap reports; names need not be
// unique.
constexpr int kIdRole = Qt::UserRole + 1;

} // namespace

// The View is a plain QObject beside the sheet, not its parent. Whoever creates it has to tie the
// two lifetimes together, as pick() does.
CategoryPickerSheet::View::View(Options options)
    : m_options(std::move(options))
    , m_sheet(new BottomSheet(QStringLiteral("选择收支项目")))
    , m_filter(new SearchField(QStringLiteral("categoryPickerFilter"), QStringLiteral("筛选项目...")))
    , m_tree(new QTreeWidget)
    , m_noMatch(new QLabel(QStringLiteral("没有匹配的项目")))
{
    m_sheet->setObjectName(QStringLiteral("categoryPickerSheet"));
    m_sheet->setHeightShare(0.7, 0.4, 0.92);
    m_sheet->body()->setSpacing(8);
    auto *add = new QPushButton(MaterialIcon::icon(u"add", QColor::fromRgba(Theme::kPrimary), 18),
                                QStringLiteral("新增项目"));
    add->setObjectName(QStringLiteral("categoryPickerAdd"));
    add->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(add, "text");
    m_sheet->actions()->addWidget(add);
    connect(add, &QPushButton::clicked, this, &View::addRequested);

    auto *filterBox = new QHBoxLayout;
    filterBox->setContentsMargins(16, 0, 16, 0);
    m_filter->setMinimumHeight(40);
    filterBox->addWidget(m_filter);
    m_sheet->body()->addLayout(filterBox);

    m_tree->setObjectName(QStringLiteral("categoryPickerTree"));
    m_tree->setAccessibleName(QStringLiteral("收支项目"));
    m_tree->setColumnCount(2);
    m_tree->header()->hide();
    // The last column must not stretch, so the name column takes the spare width and the check
    // column stays at 40.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->resizeSection(1, 40);
    m_tree->setIconSize(QSize(28, 28));
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setIndentation(28);
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setFont(Theme::font(Theme::kFontSubtitle));
    m_sheet->body()->addWidget(m_tree, 1);
    m_noMatch->setObjectName(QStringLiteral("categoryPickerNoMatch"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_noMatch, Theme::TextRole::Muted);
    m_sheet->body()->addWidget(m_noMatch, 1);

    connect(m_filter, &QLineEdit::textChanged, this, &View::setFilter);
    const auto activate = [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        // Rows with children only open and close. rebuild() gives each top-level row at least one
        // child, so an id is emitted only from a child row.
        if (item->childCount() > 0) {
            item->setExpanded(!item->isExpanded());
            return;
        }
        emit chosen(item->data(0, kIdRole).toString());
    };
    connect(m_tree, &QTreeWidget::itemClicked, this, [activate](QTreeWidgetItem *item, int) { activate(item); });
    connect(m_tree, &QTreeWidget::itemActivated, this, [activate](QTreeWidgetItem *item, int) { activate(item); });
    rebuild();
}

void CategoryPickerSheet::View::setFilter(const QString &text)
{
    // Serves both typing and direct calls. setText() emits textChanged, which enters here again
    // with equal text, and this comparison ends the loop.
    if (m_filter->text() != text)
        m_filter->setText(text);
    rebuild();
}

// Recreates all rows, so item pointers do not survive it, and rows the user opened by hand fall
// back to the state computed here.
void CategoryPickerSheet::View::rebuild()
{
    m_tree->clear();
    const QList<TransactionCategory> shown = filterCategories(m_options.tops, m_options.all, m_filter->text());
    const QColor green(0x2E, 0x9E, 0x4F);
    const QIcon check = MaterialIcon::icon(u"check", green, 20);
    for (const TransactionCategory &top : shown) {
        const QColor color = categoryColor(top.color());
        auto *item = new QTreeWidgetItem(m_tree, {top.name()});
        item->setIcon(0, badge(top.name(), color));
        item->setData(0, kIdRole, top.id());
        item->setSizeHint(0, QSize(0, 44));
        // Children come from the full list and are not filtered: a top-level category that matches
        // shows all its subcategories.
        QList<TransactionCategory> children = childrenOf(m_options.all, top.id());
        // Has to be read before the top-level category is added as its own child, since the list
        // is never empty afterwards.
        const bool leaf = children.isEmpty();
        if (leaf)
            children << top;
        bool expand = false;
        for (const TransactionCategory &child : std::as_const(children)) {
            auto *sub = new QTreeWidgetItem(item, {child.name()});
            sub->setIcon(0, MaterialIcon::icon(u"label", color, 20));
            sub->setData(0, kIdRole, child.id());
            sub->setSizeHint(0, QSize(0, 40));
            const bool chosen = child.id() == m_options.selectedId;
            if (chosen) {
                sub->setIcon(1, check);
                sub->setData(0, Qt::AccessibleDescriptionRole, QStringLiteral("已选择"));
                expand = !leaf;
            }
        }
        item->setExpanded(expand);
    }
    // The tree and the message have the same stretch in the sheet, so whichever is visible fills
    // the same space.
    m_tree->setVisible(!shown.isEmpty());
    m_noMatch->setVisible(shown.isEmpty());
}

QCoro::Task<std::optional<TransactionCategory>> CategoryPickerSheet::pick(QWidget *context, Options options)
{
    auto *view = new View(std::move(options));
    BottomSheet *sheet = view->sheet();
    // From here the sheet owns the view, which is destroyed along with it.
    view->setParent(sheet);
    ModalOverlay *overlay = ModalOverlay::open(context, sheet, ModalOverlay::Placement::Sheet);
    QPointer<ModalOverlay> guard(overlay);
    // Shared between this coroutine and the detached add run, so it stays valid whichever ends
    // first. It carries the new category itself, because the overlay's result holds only an id.
    auto created = std::make_shared<std::optional<TransactionCategory>>();
    QObject::connect(view, &View::chosen, overlay, [overlay](const QString &id) { overlay->finish(id); });
    QObject::connect(view, &View::addRequested, overlay, [overlay, view, created] {
        // The lambda captures nothing and takes its inputs as parameters. Parameters are copied
        // into the coroutine frame, while captures would vanish with the lambda object at the
        // first suspension.
        auto run = [](QPointer<ModalOverlay> overlay, View *view,
                      std::shared_ptr<std::optional<TransactionCategory>> created) -> QCoro::Task<void> {
            // A local copy keeps the callable and its captures alive while the creation it starts
            // is awaited.
            const auto create = view->options().create;
            const QString direction = view->options().direction;
            // For "expense" the title reads "新增支出项目"; any other direction is worded as income.
            const QString title = QStringLiteral("新增")
                                  + (direction == QLatin1String("expense") ? QStringLiteral("支出")
                                                                             : QStringLiteral("收入"))
                                  + QStringLiteral("项目");
            QCoro::Task<std::optional<QString>> asking =
                showTextPrompt(view->sheet(), QStringLiteral("创建"), QStringLiteral("项目名称，如：买菜"), title);
            const std::optional<QString> name = co_await std::move(asking);
            // Stops when the prompt gave no name, the picker closed meanwhile, or the caller
            // supplied no create function.
            if (!name || !overlay || !create)
                co_return;
            auto creating = create(*name);
            std::optional<TransactionCategory> made = co_await std::move(creating);
            // The overlay is checked again after the second wait. If creation gave nothing, the
            // picker stays open. The category is stored before finish(), because pick() reads it
            // once the result arrives.
            if (made && overlay) {
                *created = made;
                overlay->finish(made->id());
            }
        };
        startDetached(run(QPointer<ModalOverlay>(overlay), view, created), "CategoryPickerSheet: add");
    });
    view->filterField()->setFocus();
    // Copied before the wait, because the view belongs to the sheet and need not exist once the
    // overlay has finished.
    const QList<TransactionCategory> all = view->options().all;
    const QVariant result = co_await overlay->result();
    // An invalid result means the overlay ended without a category id.
    if (!result.isValid())
        co_return std::nullopt;
    const QString id = result.toString();
    // Checked first because a category just created is not in the list copied above.
    if (*created && (*created)->id() == id)
        co_return *created;
    for (const TransactionCategory &c : all) {
        if (c.id() == id)
            co_return c;
    }
    co_return std::nullopt;
}
