/*
 * Lets the user pick one person from a searchable list. The search text drives the model's filter,
 * while a click or a key in the list goes through choose(), which marks the person in the model
 * and enables the confirm button. That button emits the id held by the model. pick() puts the
 * chooser in a modal dialog and turns the outcome into an optional id. The model keeps the full
 * candidate list beside the filtered one, and its rows index the filtered one.
 */
#include "screens/network/path_target_chooser.h"

#include "config/theme.h"
#include "controls/app_buttons.h"
#include "controls/dialog_card.h"
#include "controls/focus_ring.h"
#include "controls/modal_overlay.h"
#include "controls/row_painter.h"
#include "controls/search_field.h"
#include "screens/network/path_logic.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Paints a candidate from the model's roles alone. spec() fixes the measures, RowPainter turns
// them into rectangles, and paint() fills these in, so a change of size belongs in spec().
class CandidateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static RowPainter::Spec spec(bool hasCompany, bool chosen)
    {
        RowPainter::Spec s;
        s.leadInset = 12;
        s.leadSize = 32;
        s.leadGap = 12;
        s.endInset = 12;
        // Room for the tick is taken on the chosen row only; 22 is also the icon size that paint()
        // passes.
        s.trailingWidth = chosen ? 22 : 0;
        s.trailingHeight = 22;
        s.hasSubtitle = hasCompany;
        return s;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height is the same for each row, which the list's uniform item sizes setting relies
        // on.
        return {option.rect.width(), 56};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses the same painter for other rows, so the render hint and other changes are
        // undone by the restore at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, QColor::fromRgba(Theme::kRowHover));
        const bool chosen = index.data(PathCandidateModel::ChosenRole).toBool();
        QString name = index.data(Qt::DisplayRole).toString();
        if (name.isEmpty())
            name = QStringLiteral("?");
        const QString company = index.data(PathCandidateModel::CompanyRole).toString();
        const RowPainter::Layout l = RowPainter::layout(r, spec(!company.isEmpty(), chosen));
        const QColor primary = QColor::fromRgba(Theme::kPrimary);
        RowPainter::paintDisc(*p, QRectF(l.lead), primary, PathLogic::initial(name), Theme::font(14, QFont::Bold), 0.14);
        RowPainter::LineStyle style = RowPainter::lineStyle();
        style.titleFont.setWeight(chosen ? QFont::Bold : QFont::Normal);
        RowPainter::paintLines(*p, l, name, company, style);
        if (chosen)
            RowPainter::paintTrailingIcon(*p, l.trailing, QStringLiteral("check_circle"), primary, 22);
        RowPainter::paintSeparator(*p, r, l.textLeft, 0);
        if (option.state & QStyle::State_HasFocus)
            FocusRing::paint(*p, QRectF(r).adjusted(4, 2, -4, -2), 8);
        p->restore();
    }
};

} // namespace

PathCandidateModel::PathCandidateModel(QObject *parent) : QAbstractListModel(parent) {}

void PathCandidateModel::setCandidates(QList<Person> candidates)
{
    beginResetModel();
    m_candidates = std::move(candidates);
    // The current filter is applied again, so a new candidate list appears already narrowed to the
    // text in the field.
    m_shown = PathLogic::filtered(m_candidates, m_filter);
    endResetModel();
}

void PathCandidateModel::setFilter(const QString &text)
{
    // A reset makes the view drop its current row, so it is avoided when the text has not changed.
    if (text == m_filter)
        return;
    beginResetModel();
    m_filter = text;
    m_shown = PathLogic::filtered(m_candidates, m_filter);
    endResetModel();
}

void PathCandidateModel::setChosen(const QString &id)
{
    // The choice is an id, not a row, so it survives filtering: a chosen person hidden by the
    // search text stays chosen and can still be confirmed.
    m_chosen = id;
    // The tick leaves one row and appears on another, so the whole range is announced instead of
    // searching for both. With 5 rows shown that is 0 to 4; with none there is no index to send.
    if (!m_shown.isEmpty())
        emit dataChanged(index(0), index(int(m_shown.size()) - 1), {ChosenRole});
}

int PathCandidateModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant PathCandidateModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Person &p = m_shown[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return p.name();
    case CompanyRole: return p.company();
    // An empty m_chosen means that nothing is chosen; without the first test, a person with an
    // empty id would show a tick from the start.
    case ChosenRole: return !m_chosen.isEmpty() && p.id() == m_chosen;
    case IdRole: return p.id();
    default: return {};
    }
}

PathTargetChooser::PathTargetChooser(QList<Person> candidates, QWidget *parent)
    : QWidget(parent)
    , m_model(new PathCandidateModel(this))
{
    setObjectName(QStringLiteral("pathTargetChooser"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_search = new SearchField(QStringLiteral("pathSearchField"), QStringLiteral("搜索姓名..."));
    m_search->setMinimumHeight(42);
    // The filter on the field and on the list lets eventFilter() see their keys before they handle
    // them.
    m_search->installEventFilter(this);
    column->addWidget(m_search);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("pathCandidateList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CandidateDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFixedHeight(300);
    m_list->installEventFilter(this);
    column->addWidget(m_list);
    m_model->setCandidates(std::move(candidates));

    // The button is not added to this widget's layout. pick() places it in the dialog's button row
    // through confirmButton(), so a chooser used in another way needs its owner to place it.
    m_confirm = AppButtons::variant(QStringLiteral("查找链路"), "primary", QStringLiteral("findPathConfirm"));
    m_confirm->setEnabled(false);
    connect(m_search, &QLineEdit::textChanged, m_model, &PathCandidateModel::setFilter);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { choose(index.data(PathCandidateModel::IdRole).toString()); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (!m_model->chosen().isEmpty())
            emit confirmed(m_model->chosen());
    });
}

void PathTargetChooser::choose(const QString &id)
{
    m_model->setChosen(id);
    // An empty id takes the choice back and disables the button again.
    m_confirm->setEnabled(!id.isEmpty());
}

bool PathTargetChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // With no rows to enter, Down is not consumed and goes on to the field. Otherwise the
        // first row becomes current but is not chosen until Space or Return is pressed.
        if (watched == m_search && key->key() == Qt::Key_Down && m_model->rowCount() > 0) {
            m_list->setFocus();
            m_list->setCurrentIndex(m_model->index(0));
            return true;
        }
        if (watched == m_search && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Going through click() gives the key and the mouse one path to confirmed(). The key
            // is consumed even when nothing is chosen, so it does not travel on to the surrounding
            // dialog.
            if (m_confirm->isEnabled())
                m_confirm->click();
            return true;
        }
        if (watched == m_list
            && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            const QModelIndex current = m_list->currentIndex();
            // The list can have focus without a current row, for example after a filter reset; the
            // key then changes nothing.
            if (current.isValid())
                choose(current.data(PathCandidateModel::IdRole).toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<QString>> PathTargetChooser::pick(QWidget *context, QList<Person> candidates)
{
    auto *card = new DialogCard(QStringLiteral("选择目标联系人"));
    card->setObjectName(QStringLiteral("pathChooserDialog"));
    card->setDialogWidth(360);
    auto *chooser = new PathTargetChooser(std::move(candidates));
    card->body()->addWidget(chooser);
    auto *cancel = AppButtons::variant(QStringLiteral("取消"), "text", QStringLiteral("cancelButton"));
    card->buttons()->addWidget(cancel);
    card->buttons()->addWidget(chooser->confirmButton());
    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    // The overlay is the context object of both connections, so they end with it and the captured
    // pointer is not used after its destruction.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });
    QObject::connect(chooser, &PathTargetChooser::confirmed, overlay,
                     [overlay](const QString &id) { overlay->finish(id); });
    chooser->searchField()->setFocus();
    const QVariant result = co_await overlay->result();
    // An invalid variant is read as no choice, which keeps it apart from an id.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}
