/*
 * Turns mouse, touchpad and key input on a list into signals for activation, row actions, refresh
 * and nearing the end. The delegate holds the reveal state, and the view changes it through
 * revealActions(), apart from a model reset. A left press starts a pending gesture, a later move
 * may settle its kind, and the release finishes it. Clicks, keys and the menu all report row
 * actions through actionTriggered(). Revealing and the loading spinner do nothing until a row
 * delegate is set.
 */
#include "controls/swipe_list_view.h"

#include "config/theme.h"
#include "controls/row_painter.h"
#include "utils/clock_timer.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

// The actions keep their full size and slide in from the end. For an area 400 wide starting at x
// 0, share 0.35 and reveal 0.5, they are 140 wide and shifted in by 70: the content is 330 wide,
// edit covers 330 to 399 and remove starts at 400, still outside the row.
SwipeRowDelegate::Split SwipeRowDelegate::split(const QRect &area, double reveal, double share)
{
    const int actionsWidth = int(area.width() * share);
    const int shift = int(actionsWidth * std::clamp(reveal, 0.0, 1.0));
    const int half = actionsWidth / 2;
    // QRect::right() is the last pixel inside, hence the added 1. Below, the second action takes
    // the rounding remainder, so an odd width leaves no gap.
    const int actionsLeft = area.right() + 1 - shift;
    return {area.adjusted(0, 0, -shift, 0), QRect(actionsLeft, area.top(), half, area.height()),
            QRect(actionsLeft + half, area.top(), actionsWidth - half, area.height())};
}

void SwipeRowDelegate::paintEditDelete(QPainter &p, const Split &split, const QFont &font)
{
    RowPainter::paintSwipeAction(p, split.edit, QColor::fromRgba(Theme::kPrimary), QStringLiteral("edit"),
                                 QStringLiteral("修改"), font);
    RowPainter::paintSwipeAction(p, split.remove, QColor::fromRgba(Theme::kError), QStringLiteral("delete"),
                                 QStringLiteral("删除"), font);
}

QList<SwipeRowDelegate::Action> SwipeRowDelegate::actions() const
{
    return {{QStringLiteral("修改"), QStringLiteral("edit")}, {QStringLiteral("删除"), QStringLiteral("delete")}};
}

int SwipeRowDelegate::actionAt(const QRect &rect, double reveal, const QPoint &pos) const
{
    const Split s = split(actionArea(rect), reveal, actionsShare());
    if (s.edit.contains(pos))
        return Edit;
    if (s.remove.contains(pos))
        return Delete;
    return -1;
}

void SwipeRowDelegate::paintMore(QPainter *p, const QRect &rect) const
{
    if (!loadingMore())
        return;
    const QRectF arc(rect.center().x() - 10, rect.center().y() - 10, 20, 20);
    p->setPen(QPen(QColor::fromRgba(Theme::kPrimary), 2.5, Qt::SolidLine, Qt::RoundCap));
    p->setBrush(Qt::NoBrush);
    // drawArc() counts sixteenths of a degree counter-clockwise; the minus sign makes a growing
    // angle turn clockwise.
    p->drawArc(arc, -spinnerAngle() * 16, 270 * 16);
}

void SwipeRowDelegate::setReveal(int row, double amount)
{
    // Keeps the pair consistent: an amount of 0 clears the row, and a negative row clears the
    // amount.
    m_revealRow = amount > 0.0 ? row : -1;
    m_reveal = m_revealRow < 0 ? 0.0 : std::clamp(amount, 0.0, 1.0);
}

SwipeListView::SwipeListView(QWidget *parent)
    : QListView(parent)
    , m_spinner(new ClockTimer(this))
    , m_pull(new PullToRefresh(this))
{
    connect(m_pull, &PullToRefresh::triggered, this, &SwipeListView::refreshRequested);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);

    m_spinner->setInterval(30);
    connect(m_spinner, &ClockTimer::timeout, this, [this] {
        if (!m_delegate || !model())
            return;
        m_delegate->setSpinnerAngle((m_delegate->spinnerAngle() + 12) % 360);
        if (const int rows = model()->rowCount(); rows > 0)
            viewport()->update(visualRect(model()->index(rows - 1, 0)));
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SwipeListView::checkNearEnd);
    // Matching is by index alone, so the first two actions of a delegate with its own list also
    // emit these named signals.
    connect(this, &SwipeListView::actionTriggered, this, [this](int row, int action) {
        if (action == Edit)
            emit editRequested(row);
        else if (action == Delete)
            emit deleteRequested(row);
    });
    setAccessibleDescription(QStringLiteral("Enter 打开，菜单键或 Shift+F10 修改或删除"));
}

void SwipeListView::setModel(QAbstractItemModel *model)
{
    // The old model must be detached before the base call, after which model() already returns the
    // new one.
    if (QAbstractItemModel *old = this->model())
        disconnect(old, &QAbstractItemModel::modelReset, this, nullptr);
    QListView::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            if (m_delegate)
                m_delegate->setReveal(-1, 0.0);
        });
}

void SwipeListView::setRowDelegate(SwipeRowDelegate *delegate)
{
    // setItemDelegate() takes no ownership, so the parent is what frees the delegate with the
    // view. The delegate must not be null.
    delegate->setParent(this);
    m_delegate = delegate;
    setItemDelegate(delegate);
}

bool SwipeListView::isActionRow(int row) const
{
    // The row of an invalid index is -1, so callers can pass indexAt() and currentIndex() results
    // unchecked.
    return model() && row >= 0 && row < model()->rowCount();
}

int SwipeListView::actionsWidth() const
{
    const double share = m_delegate ? m_delegate->actionsShare() : 0.35;
    // mouseMoveEvent() divides by this width, so it must not drop below 1.
    return std::max(1, int(viewport()->width() * share));
}

void SwipeListView::revealActions(int row, double amount)
{
    if (!m_delegate || !model())
        return;
    // Read before setReveal() overwrites it: the row that was open needs a repaint too, or its
    // actions would stay on screen.
    const int before = m_delegate->revealedRow();
    m_delegate->setReveal(row, amount);
    if (before >= 0)
        viewport()->update(visualRect(model()->index(before, 0)));
    if (row >= 0)
        viewport()->update(visualRect(model()->index(row, 0)));
}

int SwipeListView::revealedRow() const
{
    return m_delegate && m_delegate->revealAmount() > 0.0 ? m_delegate->revealedRow() : -1;
}

void SwipeListView::setLoadingMore(bool loading)
{
    if (!m_delegate)
        return;
    m_delegate->setLoadingMore(loading);
    if (loading)
        m_spinner->start();
    else
        m_spinner->stop();
    viewport()->update();
}

int SwipeListView::distanceToEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

void SwipeListView::checkNearEnd()
{
    // A maximum of 0 means the whole list fits, so there is no end to approach. With a maximum of
    // 1000, position 800 emits and 799 does not.
    if (model() && model()->rowCount() > 0 && verticalScrollBar()->maximum() > 0
        && distanceToEnd() <= kNearEndDistance)
        emit nearEnd();
}

void SwipeListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (revealedRow() >= 0)
        viewport()->update();
}

void SwipeListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    // The focus ring is for the keyboard: a press takes the current row away.
    if (selectionModel())
        selectionModel()->clearCurrentIndex();
    m_pressPos = event->position().toPoint();
    m_pressRow = indexAt(m_pressPos).row();
    m_pressScroll = verticalScrollBar()->value();
    // A press on the open row continues from its present amount. The check for a negative row
    // matters because a press on empty space and a list with nothing revealed both give -1.
    m_startReveal = m_pressRow >= 0 && m_pressRow == revealedRow() ? m_delegate->revealAmount() : 0.0;
    m_gesture = Gesture::Pending;
    event->accept();
}

void SwipeListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_gesture == Gesture::None || !(event->buttons() & Qt::LeftButton)) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->position().toPoint() - m_pressPos;
    if (m_gesture == Gesture::Pending) {
        // The kind is chosen once per press. On an action row, a move of 12 across and 10 down is
        // a swipe, while 10 across and 12 down scrolls or pulls. Moves of up to 8 pixels either
        // way stay pending and still count as a click.
        if (std::abs(delta.x()) > 8 && std::abs(delta.x()) > std::abs(delta.y()) && isActionRow(m_pressRow)) {
            m_gesture = Gesture::Swipe;
            if (revealedRow() >= 0 && revealedRow() != m_pressRow)
                hideActions();
        } else if (std::abs(delta.y()) > 8) {
            m_gesture = (delta.y() > 0 && m_pressScroll == 0) ? Gesture::Pull : Gesture::Scroll;
        }
    }
    if (m_gesture == Gesture::Swipe) {
        // With actions 140 wide, dragging 70 pixels left from closed gives 0.5; from fully open,
        // 35 pixels right gives 0.75.
        const double amount = m_startReveal + double(-delta.x()) / actionsWidth();
        revealActions(m_pressRow, std::clamp(amount, 0.0, 1.0));
    } else if (m_gesture == Gesture::Scroll) {
        verticalScrollBar()->setValue(m_pressScroll - delta.y());
    }
    event->accept();
}

void SwipeListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_gesture == Gesture::None) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const Gesture gesture = m_gesture;
    // Cleared before any signal goes out, so each return below leaves the view ready for the next
    // press.
    m_gesture = Gesture::None;
    const QPoint pos = event->position().toPoint();
    if (gesture == Gesture::Swipe) {
        // Snap open past 40 %, closed otherwise.
        if (m_delegate->revealAmount() >= 0.4)
            revealActions(m_pressRow, 1.0);
        else
            hideActions();
        return;
    }
    if (gesture == Gesture::Pull) {
        if (PullToRefresh::reaches(m_pressPos, pos))
            emit refreshRequested();
        return;
    }
    if (gesture != Gesture::Pending)
        return;
    // A click.
    const int row = indexAt(pos).row();
    const int revealed = revealedRow();
    if (revealed >= 0) {
        if (row == revealed) {
            const QRect rect = visualRect(model()->index(row, 0));
            // The hit is tested before hideActions(), which sets the amount to 0 and would move
            // the actions out of reach.
            const int action = m_delegate->actionAt(rect, m_delegate->revealAmount(), pos);
            if (action >= 0) {
                hideActions();
                emit actionTriggered(row, action);
                return;
            }
        }
        hideActions();
        return;
    }
    if (isActionRow(row))
        emit rowActivated(row);
}

// The position is read before the base class scrolls, so the event that brings the list to the top
// is not yet reported as being there.
void SwipeListView::wheelEvent(QWheelEvent *event)
{
    // A touchpad scrolling beyond the top pulls the list down.
    m_pull->wheel(*event, verticalScrollBar()->value() == 0);
    QListView::wheelEvent(event);
}

// Tests `from` itself first, then walks by `step`, which must not be 0. Starting outside the rows
// gives -1, as for Down on the last row.
int SwipeListView::nextActionRow(int from, int step) const
{
    const int rows = model() ? model()->rowCount() : 0;
    for (int row = from; row >= 0 && row < rows; row += step) {
        if (isActionRow(row))
            return row;
    }
    return -1;
}

void SwipeListView::makeCurrent(int row)
{
    if (row < 0 || !model())
        return;
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    viewport()->update();
}

void SwipeListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Reached by the keyboard, the list starts on its first action row.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason
        && event->reason() != Qt::ActiveWindowFocusReason && !isActionRow(currentIndex().row()))
        makeCurrent(nextActionRow(0, 1));
}

void SwipeListView::keyPressEvent(QKeyEvent *event)
{
    const int current = currentIndex().row();
    const int rows = model() ? model()->rowCount() : 0;
    // sizeHintForRow() gives -1 without a valid row; the inner bound keeps the divisor positive
    // and the outer one keeps a page at one row or more. A height of 600 with rows of 64 gives 9.
    const int page = std::max(1, viewport()->height() / std::max(1, sizeHintForRow(std::max(0, current))));
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Down: target = current < 0 ? nextActionRow(0, 1) : nextActionRow(current + 1, 1); break;
    case Qt::Key_Up: target = current < 0 ? nextActionRow(0, 1) : nextActionRow(current - 1, -1); break;
    case Qt::Key_Home: target = nextActionRow(0, 1); break;
    case Qt::Key_End: target = nextActionRow(rows - 1, -1); break;
    case Qt::Key_PageDown:
        // Searches back towards the current row, so a header at the landing place only shortens
        // the jump; from an action row, the worst case finds that row again. PageUp mirrors this.
        target = nextActionRow(std::min(rows - 1, std::max(0, current) + page), -1);
        break;
    case Qt::Key_PageUp:
        target = nextActionRow(std::max(0, current - page), 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isActionRow(current)) {
            hideActions();
            emit rowActivated(current);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (isActionRow(current) && m_delegate && !m_delegate->actions().isEmpty()) {
            hideActions();
            // The standard pair has size 2, so index 1, Delete, is sent.
            emit actionTriggered(current, int(m_delegate->actions().size()) - 1);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (revealedRow() >= 0) {
            hideActions();
            event->accept();
            return;
        }
        break;
    case Qt::Key_F5:
        emit refreshRequested();
        event->accept();
        return;
    case Qt::Key_F10:
        if (!(event->modifiers() & Qt::ShiftModifier))
            break;
        [[fallthrough]];
    case Qt::Key_Menu:
        if (isActionRow(current)) {
            showMenu(current, viewport()->mapToGlobal(visualRect(model()->index(current, 0)).center()));
            event->accept();
            return;
        }
        break;
    default: break;
    }
    if (target >= 0) {
        if (revealedRow() >= 0 && revealedRow() != target)
            hideActions();
        makeCurrent(target);
        event->accept();
        return;
    }
    // The base class would move the current index itself and could land on rows that are not
    // action rows.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_Home
        || event->key() == Qt::Key_End || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->accept(); // at an end: stay
        return;
    }
    QListView::keyPressEvent(event);
}

void SwipeListView::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = event->reason() == QContextMenuEvent::Keyboard ? currentIndex().row() : indexAt(event->pos()).row();
    showMenu(row, event->globalPos());
}

void SwipeListView::showMenu(int row, const QPoint &globalPos)
{
    QMenu menu(this);
    if (isActionRow(row) && m_delegate) {
        const QList<SwipeRowDelegate::Action> actions = m_delegate->actions();
        // The loop index is the action number that actionAt() also returns, so the order of
        // actions() must match the drawing order.
        for (int i = 0; i < actions.size(); ++i)
            menu.addAction(actions[i].text, this, [this, row, i] { emit actionTriggered(row, i); });
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("刷新"), this, [this] { emit refreshRequested(); })->setShortcut(Qt::Key_F5);
    menu.exec(globalPos);
}
