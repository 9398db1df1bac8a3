#include "screens/people/person_list_view.h"

#include "screens/people/person_list_delegate.h"
#include "screens/people/person_list_model.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

PersonListView::PersonListView(PersonListModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(new PersonListDelegate(this))
    , m_spinner(new QTimer(this))
{
    setObjectName(QStringLiteral("personList"));
    setModel(model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QListView { background: white; border: none; }"));

    m_spinner->setInterval(30);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        static int angle = 0;
        angle = (angle + 12) % 360;
        m_delegate->setSpinnerAngle(angle);
        if (m_model->hasMore())
            viewport()->update(visualRect(m_model->index(m_model->rowCount() - 1)));
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PersonListView::checkNearEnd);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_delegate->setReveal(-1, 0.0); });
}

int PersonListView::actionsWidth() const
{
    return std::max(1, int(viewport()->width() * PersonListDelegate::kActionsShare));
}

void PersonListView::revealActions(int row, double amount)
{
    const int before = m_delegate->revealedRow();
    m_delegate->setReveal(row, amount);
    if (before >= 0)
        viewport()->update(visualRect(m_model->index(before)));
    if (row >= 0)
        viewport()->update(visualRect(m_model->index(row)));
}

int PersonListView::revealedRow() const
{
    return m_delegate->revealAmount() > 0.0 ? m_delegate->revealedRow() : -1;
}

void PersonListView::setLoadingMore(bool loading)
{
    m_delegate->setLoadingMore(loading);
    if (loading)
        m_spinner->start();
    else
        m_spinner->stop();
    if (m_model->hasMore())
        viewport()->update();
}

int PersonListView::distanceToEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

void PersonListView::checkNearEnd()
{
    if (m_model->rowCount() > 0 && verticalScrollBar()->maximum() > 0 && distanceToEnd() <= kNearEndDistance)
        emit nearEnd();
}

void PersonListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (revealedRow() >= 0)
        viewport()->update();
}

void PersonListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    m_pressPos = event->position().toPoint();
    m_pressRow = indexAt(m_pressPos).row();
    m_pressScroll = verticalScrollBar()->value();
    m_startReveal = m_pressRow >= 0 && m_pressRow == revealedRow() ? m_delegate->revealAmount() : 0.0;
    m_gesture = Gesture::Pending;
    event->accept();
}

void PersonListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_gesture == Gesture::None || !(event->buttons() & Qt::LeftButton)) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->position().toPoint() - m_pressPos;
    if (m_gesture == Gesture::Pending) {
        if (std::abs(delta.x()) > 8 && std::abs(delta.x()) > std::abs(delta.y()) && m_pressRow >= 0
            && m_model->kindAt(m_pressRow) == PersonListModel::RowKind::Person) {
            m_gesture = Gesture::Swipe;
            if (revealedRow() >= 0 && revealedRow() != m_pressRow)
                hideActions();
        } else if (std::abs(delta.y()) > 8) {
            m_gesture = (delta.y() > 0 && m_pressScroll == 0) ? Gesture::Pull : Gesture::Scroll;
        }
    }
    if (m_gesture == Gesture::Swipe) {
        const double amount = m_startReveal + double(-delta.x()) / actionsWidth();
        revealActions(m_pressRow, std::clamp(amount, 0.0, 1.0));
    } else if (m_gesture == Gesture::Scroll) {
        verticalScrollBar()->setValue(m_pressScroll - delta.y());
    }
    event->accept();
}

void PersonListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_gesture == Gesture::None) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const Gesture gesture = m_gesture;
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
        if (pos.y() - m_pressPos.y() >= kPullThreshold)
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
            const QRect rect = visualRect(m_model->index(row));
            const auto layout = PersonListDelegate::personLayout(rect, m_delegate->revealAmount(), false, false, 0);
            if (layout.editAction.contains(pos)) {
                hideActions();
                emit editRequested(row);
                return;
            }
            if (layout.deleteAction.contains(pos)) {
                hideActions();
                emit deleteRequested(row);
                return;
            }
        }
        hideActions();
        return;
    }
    if (row >= 0 && m_model->kindAt(row) == PersonListModel::RowKind::Person)
        emit personActivated(row);
}

void PersonListView::wheelEvent(QWheelEvent *event)
{
    // A touchpad scrolling beyond the top pulls the list down.
    const bool atTop = verticalScrollBar()->value() == 0;
    if (atTop && !event->pixelDelta().isNull() && event->pixelDelta().y() > 0) {
        m_wheelPull += event->pixelDelta().y();
        if (!m_wheelFired && m_wheelPull >= kPullThreshold * 2) {
            m_wheelFired = true;
            emit refreshRequested();
        }
    } else {
        m_wheelPull = 0;
    }
    if (event->phase() == Qt::ScrollEnd || event->phase() == Qt::NoScrollPhase) {
        if (event->phase() == Qt::ScrollEnd || event->pixelDelta().isNull()) {
            m_wheelPull = 0;
            m_wheelFired = false;
        }
    }
    QListView::wheelEvent(event);
}

void PersonListView::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = indexAt(event->pos()).row();
    QMenu menu(this);
    if (row >= 0 && m_model->kindAt(row) == PersonListModel::RowKind::Person) {
        menu.addAction(QStringLiteral("修改"), this, [this, row] { emit editRequested(row); });
        menu.addAction(QStringLiteral("删除"), this, [this, row] { emit deleteRequested(row); });
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("刷新"), this, [this] { emit refreshRequested(); })->setShortcut(Qt::Key_F5);
    menu.exec(event->globalPos());
}
