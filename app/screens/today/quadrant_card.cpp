/*
 * Draws one quadrant of the today tab as a card with a scrolling task list, and turns clicks and
 * keys into requests to add, open or complete a task. setTasks() fills the model, from which the
 * list, the count and the empty hint follow. The delegate's rowLayout() serves both painting and
 * hit testing, so what is drawn and what reacts stay in step. The card changes no task itself: it
 * emits signals, and new contents come back through setTasks(). A fade over the lower edge follows
 * the scroll bar and the sizes of card and list.
 */
#include "screens/today/quadrant_card.h"

#include "config/theme.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"
#include "utils/task_meta.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

// ---- Model -------------------------------------------------------------------

QuadrantTaskModel::QuadrantTaskModel(QObject *parent) : QAbstractListModel(parent) {}

// Replaces the whole list through a model reset, so a view loses its current row and indexes taken
// earlier are no longer valid.
void QuadrantTaskModel::setTasks(QList<Task> tasks)
{
    beginResetModel();
    m_tasks = std::move(tasks);
    endResetModel();
}

int QuadrantTaskModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(m_tasks.size());
}

QVariant QuadrantTaskModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tasks.size())
        return {};
    const Task &task = m_tasks[index.row()];
    const bool completed = task.status() == TaskStatus::completed;
    switch (role) {
    case Qt::DisplayRole: return task.title();
    case CompletedRole: return completed;
    case TaskIdRole: return task.id();
    case Qt::AccessibleTextRole:
        return task.title() + (completed ? QStringLiteral("，已完成") : QStringLiteral("，未完成"));
    default: return {};
    }
}

// ---- Row delegate ---------------------------------------------------------------

QuadrantRowDelegate::QuadrantRowDelegate(QColor color, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_color(std::move(color))
{
}

// The one source of a row's geometry for paint(), boxRect() and the click test. For a row from x 0
// to 199 the box covers 2 to 19 and the title 28 to 195, which leaves 4 pixels free at the right.
// A very narrow row gives a title of width 0, not a negative one.
QuadrantRowDelegate::RowLayout QuadrantRowDelegate::rowLayout(const QRect &rect)
{
    RowLayout l;
    l.box = QRect(rect.left() + 2, rect.center().y() - 9, 18, 18);
    l.title = QRect(l.box.right() + 9, rect.top(), std::max(0, rect.right() - l.box.right() - 12), rect.height());
    return l;
}

QSize QuadrantRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 200, kRowHeight};
}

void QuadrantRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view paints its rows with one painter, so pen, brush, font and hint are put back by
    // restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const RowLayout l = rowLayout(option.rect);
    const bool completed = index.data(QuadrantTaskModel::CompletedRole).toBool();
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(option.rect, QColor::fromRgba(Theme::kRowHover));
    // Moving the edges in by half a pixel puts the thin outline on pixel centres.
    const QRectF box = QRectF(l.box).adjusted(0.5, 0.5, -0.5, -0.5);
    if (completed) {
        p->setPen(Qt::NoPen);
        p->setBrush(m_color);
        p->drawRoundedRect(box, 4, 4);
        MaterialIcon::paint(*p, box, u"check", Qt::white, 14);
    } else {
        p->setPen(QPen(QColor(0xC0, 0xC4, 0xCA), 1.4));
        p->setBrush(Qt::white);
        p->drawRoundedRect(box, 4, 4);
    }
    // The same font measures and draws the title, so the shortened text fits the title's
    // rectangle.
    QFont f = Theme::font(13);
    f.setStrikeOut(completed);
    p->setFont(f);
    p->setPen(completed ? QColor::fromRgba(Theme::kTextMuted) : QColor::fromRgba(Theme::kText));
    const QString title = index.data(Qt::DisplayRole).toString();
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(f).elidedText(title, Qt::ElideRight, l.title.width()));
    if (option.state & QStyle::State_HasFocus)
        FocusRing::paint(*p, QRectF(option.rect).adjusted(1, 1, -1, -1), 6);
    p->restore();
}

// ---- Card ---------------------------------------------------------------------

namespace {

// The white fade over the bottom of a card with hidden rows.
class Fade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // White goes from clear at the top to about 92 % (235 of 255) at 70 % of the height and
        // solid at the bottom, so rows dissolve into the card's white and the arrow stays
        // readable.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(0.7, QColor(255, 255, 255, 235));
        g.setColorAt(1, Qt::white);
        p.fillRect(rect(), g);
        MaterialIcon::paint(p, QRectF(width() / 2.0 - 9, height() - 20, 18, 18), u"keyboard_arrow_down",
                            QColor::fromRgba(Theme::kTextMuted), 18);
    }
};

constexpr int kFadeHeight = 36;

} // namespace

// Sets up everything that depends on the quadrant (colour, label, advice, object name) once; later
// only the tasks change. The quadrant's number is kept to be sent with addRequested.
QuadrantCard::QuadrantCard(int quadrant, QWidget *parent)
    : QWidget(parent)
    , m_quadrant(quadrant)
    , m_color(taskQuadrant(quadrant).color)
    , m_model(new QuadrantTaskModel(this))
    , m_list(new QListView)
    , m_count(new QLabel)
    , m_empty(new QLabel(QStringLiteral("暂无任务，点击空白处添加")))
    , m_fade(new Fade(this))
{
    const TaskQuadrant &q = taskQuadrant(quadrant);
    setObjectName(QStringLiteral("quadrantCard%1").arg(quadrant));
    setAccessibleName(q.label);
    setToolTip(QStringLiteral("点击空白处在「%1」中新建任务").arg(q.label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(170);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 10, 8);
    column->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(10, 0, 4, 0);
    auto *label = new QLabel(q.label);
    label->setFont(Theme::font(Theme::kFontSubtitle, QFont::Bold));
    Theme::setTextRole(label, Theme::TextRole::Primary);
    head->addWidget(label, 1);
    m_count->setObjectName(QStringLiteral("quadrantCount"));
    m_count->setFont(Theme::font(Theme::kFontSubtitle, QFont::Bold));
    m_count->setStyleSheet(QStringLiteral("color:%1;").arg(m_color.name()));
    head->addWidget(m_count);
    column->addLayout(head);
    auto *advice = new QLabel(q.advice);
    advice->setContentsMargins(10, 0, 0, 4);
    advice->setFont(Theme::font(11));
    Theme::setTextRole(advice, Theme::TextRole::Muted);
    column->addWidget(advice);

    m_list->setObjectName(QStringLiteral("quadrantList"));
    m_list->setAccessibleName(q.label + QStringLiteral("任务"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is made its parent.
    m_list->setItemDelegate(new QuadrantRowDelegate(m_color, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden bars still keep their range and value, and updateFade() reads both; the fade tells
    // the user that there is more to scroll to.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without selection the view still has a current row, which the keys in eventFilter() act on.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Every row has the delegate's one height: the view lays out a card of
    // a thousand tasks without asking each row for its size.
    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    // Mouse events arrive at the viewport but key presses at the view itself, so the filter is
    // needed on both.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);
    m_empty->setObjectName(QStringLiteral("quadrantEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(m_empty, Theme::TextRole::Muted);
    // Clicks on the hint pass through to the card, whose mouseReleaseEvent() asks for a new task.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_empty, 1);

    // Rows under the fade stay clickable, since the mouse passes through it.
    m_fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->hide();
    // The view may work out its scroll range only after setTasks() has returned, so the fade has
    // to follow the bar as well.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &QuadrantCard::updateFade);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &QuadrantCard::updateFade);
    // Brings count, hint and accessible description into the empty state before any tasks arrive.
    setTasks({});
}

// The model comes first, as the count is read back from it. The fade comes last, because it
// depends on whether the list is visible.
void QuadrantCard::setTasks(QList<Task> tasks)
{
    m_model->setTasks(std::move(tasks));
    const int count = m_model->rowCount();
    m_count->setText(QString::number(count));
    m_list->setVisible(count > 0);
    m_empty->setVisible(count == 0);
    setAccessibleDescription(QStringLiteral("%1 个任务").arg(count));
    updateFade();
}

// True while more than a pixel of the list lies below the visible part. The bar counts pixels
// here: with a maximum of 40 the fade shows at value 38 and is gone at 39. A card that is not on
// screen reports false, because isVisible() also asks its parents.
bool QuadrantCard::fadeShown() const
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    return m_list->isVisible() && bar->maximum() > 1 && bar->value() < bar->maximum() - 1;
}

void QuadrantCard::updateFade()
{
    const bool shown = fadeShown();
    m_fade->setVisible(shown);
    if (shown) {
        const QRect area = m_list->geometry();
        // bottom() is the last row of pixels inside the rectangle, hence the + 1: a list from y 50
        // to 149 gets its fade from 114 to 149.
        m_fade->setGeometry(area.left(), area.bottom() - kFadeHeight + 1, area.width(), kFadeHeight);
        // The list joined the card after the fade was made and would otherwise be stacked above
        // it.
        m_fade->raise();
    }
}

void QuadrantCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateFade();
}

// The result is in the coordinates of the list's viewport, not of the card.
QRect QuadrantCard::boxRect(int row) const
{
    return QuadrantRowDelegate::rowLayout(m_list->visualRect(m_model->index(row, 0))).box;
}

void QuadrantCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(Theme::kBorder), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // The coloured bar stands in the strip that the header's extra left margin of 10 keeps free
    // beside the label.
    p.drawRoundedRect(QRectF(14, 15, 4, 16), 2, 2);
    if (hasFocus())
        FocusRing::paint(p, card.adjusted(1, 1, -1, -1), 13);
}

// Gets the clicks that neither the list nor another child has handled, such as those on the
// margins. A release outside the card, after dragging away, asks for nothing.
void QuadrantCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit addRequested(m_quadrant);
}

// Returning true ends the handling of an event here, so the view does not act on it as well;
// whatever is not matched goes on as usual.
bool QuadrantCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(pos);
        // Space below the last row belongs to the list, not to the card, so a click there has to
        // ask for a new task from here.
        if (!index.isValid()) {
            emit addRequested(m_quadrant);
            return true;
        }
        // Id and geometry are read before any signal is emitted, since a receiver may call
        // setTasks() and make the index invalid.
        const QString id = index.data(QuadrantTaskModel::TaskIdRole).toString();
        const QuadrantRowDelegate::RowLayout l = QuadrantRowDelegate::rowLayout(m_list->visualRect(index));
        // The 18 pixel box reacts over 30 by 30 pixels, so a near miss completes the task instead
        // of opening it.
        if (l.box.adjusted(-6, -6, 6, 6).contains(pos))
            emit toggleRequested(id);
        else
            emit openRequested(id);
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        // After a reset, or before a row has been reached, there is no current row; the key is
        // then left to the view.
        if (current.isValid() && key->key() == Qt::Key_Space) {
            emit toggleRequested(current.data(QuadrantTaskModel::TaskIdRole).toString());
            return true;
        }
        if (current.isValid() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            emit openRequested(current.data(QuadrantTaskModel::TaskIdRole).toString());
            return true;
        }
    }
    // The list can change size while the card keeps its own, in which case resizeEvent() does not
    // run and the fade would stay at the old edge.
    if (watched == m_list && event->type() == QEvent::Resize)
        updateFade();
    return QWidget::eventFilter(watched, event);
}
