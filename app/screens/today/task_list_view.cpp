/*
 * Tells a tap on a card's check box from the gestures of the base list. A left press that lands on
 * a box records its row in m_checkRow, and the release emits toggleRequested for that row if the
 * pointer has hardly moved. Other mouse input goes on to SwipeListView. Box positions come from
 * the delegate's layout and the row's visual rectangle.
 */
#include "screens/today/task_list_view.h"

#include "config/theme.h"
#include "screens/today/task_list_delegate.h"
#include "screens/today/task_list_model.h"

#include <QKeyEvent>
#include <QMouseEvent>

TaskListView::TaskListView(TaskListModel *model, QWidget *parent)
    : SwipeListView(parent)
    , m_model(model)
    , m_delegate(new TaskListDelegate(this))
{
    setObjectName(QStringLiteral("taskList"));
    setAccessibleName(QStringLiteral("任务列表"));
    setModel(model);
    setRowDelegate(m_delegate);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor::fromRgba(Theme::kPageBackground));
    setPalette(pal);
}

QRect TaskListView::checkRect(int row) const
{
    const QModelIndex index = m_model->index(row, 0);
    return m_delegate->layoutOf(visualRect(index), index).check;
}

void TaskListView::mousePressEvent(QMouseEvent *event)
{
    m_checkRow = -1;
    m_pressPos = event->position().toPoint();
    // With a row revealed no box is armed, so the press is left to the base class.
    if (event->button() == Qt::LeftButton && revealedRow() < 0) {
        const QModelIndex index = indexAt(m_pressPos);
        if (index.isValid() && m_delegate->hitsCheck(visualRect(index), index, m_pressPos))
            m_checkRow = index.row();
    }
    SwipeListView::mousePressEvent(event);
}

void TaskListView::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = m_checkRow;
    // Cleared before the signal goes out, so one press gives at most one toggle.
    m_checkRow = -1;
    const QPoint pos = event->position().toPoint();
    // Travel of 4 across and 3 down (7) is still a tap; 5 and 3 (8) is not, and goes to
    // SwipeListView as an ordinary release.
    if (row >= 0 && event->button() == Qt::LeftButton && (pos - m_pressPos).manhattanLength() < 8
        && indexAt(pos).row() == row) {
        // The press began no gesture worth finishing: a tap on the box.
        QListView::mouseReleaseEvent(event);
        emit toggleRequested(row);
        return;
    }
    SwipeListView::mouseReleaseEvent(event);
}

void TaskListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        emit toggleRequested(currentIndex().row());
        return;
    }
    SwipeListView::keyPressEvent(event);
}
