#pragma once

#include "controls/pull_to_refresh.h"

#include <QList>
#include <QListView>
#include <QPoint>
#include <QString>
#include <QStyledItemDelegate>

class ClockTimer;

// The painting delegate side of a SwipeListView: it keeps which row shows
// its actions and how far (0..1), whether the extra last row shows a
// spinner, and answers which action a point hits. Subclasses paint the rows
// (with RowPainter) and draw the actions behind a revealed row.
class SwipeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Action {
        QString text;
        QString icon;
    };
    // The standard pair of actions, in drawing order.
    enum StandardAction { Edit = 0, Delete = 1 };

    // Where the actions of a row go: `area` (the row, or the card drawn in
    // it) with the actions `share` of its width wide at its end, shown
    // `reveal` far: the content narrowed from the end, and the two actions.
    struct Split {
        QRect content;
        QRect edit;
        QRect remove;
    };
    static Split split(const QRect &area, double reveal, double share);
    // Paints the standard pair behind a revealed row: "修改" on the primary
    // colour, "删除" on the error colour.
    static void paintEditDelete(QPainter &p, const Split &split, const QFont &font);

    using QStyledItemDelegate::QStyledItemDelegate;

    // The row whose actions are shown (-1 for none) and how far (0..1).
    void setReveal(int row, double amount);
    int revealedRow() const { return m_revealRow; }
    double revealAmount() const { return m_reveal; }
    // Whether the extra last row shows its spinner.
    void setLoadingMore(bool loading) { m_loadingMore = loading; }
    bool loadingMore() const { return m_loadingMore; }
    void setSpinnerAngle(int angle) { m_angle = angle; }
    int spinnerAngle() const { return m_angle; }

    // The actions of the rows, in the order they are drawn (the last one
    // is the destructive one, drawn at the end). By default the standard
    // pair "修改" (Edit) and "删除" (Delete).
    virtual QList<Action> actions() const;
    // The share of the row width the actions take together when shown.
    virtual double actionsShare() const { return 0.35; }
    // The part of a row drawn in `rect` that the actions share with the
    // content (split()): the whole row by default.
    virtual QRect actionArea(const QRect &rect) const { return rect; }
    // The action under `pos` in a row drawn in `rect` with the actions
    // shown `reveal` far, or -1. By default the standard pair as split()
    // places it in actionArea().
    virtual int actionAt(const QRect &rect, double reveal, const QPoint &pos) const;

protected:
    // The extra last row: a turning arc in its middle while more loads.
    void paintMore(QPainter *p, const QRect &rect) const;

private:
    int m_revealRow = -1;
    double m_reveal = 0.0;
    bool m_loadingMore = false;
    int m_angle = 0;
};

// A list of painted rows with the gestures of a touch list, for the people,
// task and transaction lists. Its contract:
//
//  - Rows: the model's rows, painted by a SwipeRowDelegate. Rows for which
//    isActionRow() is true (persons, tasks; not section headers or the
//    extra last row) can be activated and carry the delegate's actions.
//  - Swipe: dragging an action row towards the start reveals its actions;
//    let go past 40 % of their width they snap open, else closed. A click on
//    a shown action emits actionTriggered(row, action) and closes them; a
//    click anywhere else closes them. A click on an action row otherwise
//    emits rowActivated(row).
//  - The context menu offers the same actions for the row under the mouse
//    (or the current row from the keyboard: the menu key or Shift+F10),
//    then "刷新". This is how a screen-reader user reaches a row's actions;
//    the list's accessible description says so.
//  - The standard actions are also signalled by name: editRequested(row)
//    and deleteRequested(row) follow actionTriggered(row, Edit/Delete).
//  - A reset of the model closes shown actions (the row may be gone).
//  - Pull: dragging down from the top by kPullThreshold pixels, or a
//    touchpad scrolling twice that far beyond the top (PullToRefresh, the
//    rule pages share), emits refreshRequested() once per gesture. F5 does
//    the same.
//  - Near the end: whenever the position comes within kNearEndDistance
//    pixels of the end of a list that scrolls, nearEnd() is emitted (again
//    on every move there; the owner ignores repeats while it loads).
//    setLoadingMore() shows the spinner of the extra last row.
//  - Keyboard: Up/Down/Home/End/PageUp/PageDown move the current row over
//    action rows only, Enter/Return activates it, Delete triggers the last
//    (destructive) action, Escape closes shown actions. The current row is
//    marked (State_HasFocus) while the list has focus, and the delegate
//    draws the focus ring. Focus from Tab starts on the first action row; a
//    mouse press clears the current row, so clicks show no ring.
class SwipeListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kNearEndDistance = 200;
    static constexpr int kPullThreshold = PullToRefresh::kThreshold;

    explicit SwipeListView(QWidget *parent = nullptr);

    using Action = SwipeRowDelegate::StandardAction;
    static constexpr Action Edit = SwipeRowDelegate::Edit;
    static constexpr Action Delete = SwipeRowDelegate::Delete;

    void setModel(QAbstractItemModel *model) override;
    // Sets the delegate (owned by the view).
    void setRowDelegate(SwipeRowDelegate *delegate);
    SwipeRowDelegate *rowDelegate() const { return m_delegate; }

    // Shows (amount 1) or hides (0) the actions of a row.
    void revealActions(int row, double amount = 1.0);
    int revealedRow() const;
    void hideActions() { revealActions(-1, 0.0); }
    void setLoadingMore(bool loading);
    // Distance from the current position to the end of the list.
    int distanceToEnd() const;

    // Whether `row` is an activatable row with actions (default: every row).
    virtual bool isActionRow(int row) const;

signals:
    void rowActivated(int row);
    void actionTriggered(int row, int action);
    void editRequested(int row);
    void deleteRequested(int row);
    void refreshRequested();
    void nearEnd();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    enum class Gesture { None, Pending, Swipe, Pull, Scroll };
    void checkNearEnd();
    int actionsWidth() const;
    int nextActionRow(int from, int step) const;
    void makeCurrent(int row);
    void showMenu(int row, const QPoint &globalPos);

    SwipeRowDelegate *m_delegate = nullptr;
    ClockTimer *m_spinner;
    Gesture m_gesture = Gesture::None;
    QPoint m_pressPos;
    int m_pressRow = -1;
    double m_startReveal = 0.0;
    int m_pressScroll = 0;
    PullToRefresh *m_pull;
};
