#pragma once

#include <QListView>
#include <QPoint>

class PersonListDelegate;
class PersonListModel;
class QTimer;

// The list of the people tab: paints through PersonListDelegate, reveals a
// person row's swipe actions when the row is dragged towards the start
// (and offers the same actions on the context menu), refreshes when pulled
// down at the top (mouse drag, or a touchpad scroll beyond the top) and
// reports when it is scrolled within 200 pixels of its end.
class PersonListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kNearEndDistance = 200;
    static constexpr int kPullThreshold = 80;

    PersonListView(PersonListModel *model, QWidget *parent = nullptr);

    PersonListDelegate *delegate() const { return m_delegate; }
    PersonListModel *personModel() const { return m_model; }

    // Shows (amount 1) or hides (0) the actions of a person row.
    void revealActions(int row, double amount = 1.0);
    int revealedRow() const;
    void hideActions() { revealActions(-1, 0.0); }
    // Shows the spinner of the extra last row.
    void setLoadingMore(bool loading);
    // Distance from the current position to the end of the list.
    int distanceToEnd() const;

signals:
    void personActivated(int row);
    void editRequested(int row);
    void deleteRequested(int row);
    void refreshRequested();
    void nearEnd();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Gesture { None, Pending, Swipe, Pull, Scroll };
    void checkNearEnd();
    int actionsWidth() const;

    PersonListModel *m_model;
    PersonListDelegate *m_delegate;
    QTimer *m_spinner;
    Gesture m_gesture = Gesture::None;
    QPoint m_pressPos;
    int m_pressRow = -1;
    double m_startReveal = 0.0;
    int m_pressScroll = 0;
    int m_wheelPull = 0;
    bool m_wheelFired = false;
};
