#pragma once

#include "models/task.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;

// The compact task rows of one quadrant card: a small check box (filled in
// the card's colour with a white tick when completed) and the title (grey,
// struck through when completed).
class QuadrantTaskModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { CompletedRole = Qt::UserRole + 1, TaskIdRole };
    explicit QuadrantTaskModel(QObject *parent = nullptr);
    void setTasks(QList<Task> tasks);
    const QList<Task> &tasks() const { return m_tasks; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Task> m_tasks;
};

class QuadrantRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 34;
    struct RowLayout {
        QRect box;
        QRect title;
    };
    // The one geometry of a compact row (paint, hit-testing, tests).
    static RowLayout rowLayout(const QRect &rect);

    QuadrantRowDelegate(QColor color, QObject *parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor m_color;
};

// One of the four quadrant cards of the today screen: a short bar in its
// colour, the label in bold with the count at the right, the advice, then
// the tasks as compact rows in a scrollable column (or "暂无任务，点击空白
// 处添加"). A click on the card outside the rows asks for a new task in the
// quadrant; a click on a row's box asks to toggle it, on its title to open
// it. A white fade with a chevron covers the bottom while rows are hidden
// below (extent above 1 and the offset below extent - 1).
class QuadrantCard : public QWidget {
    Q_OBJECT
public:
    QuadrantCard(int quadrant, QWidget *parent = nullptr);

    int quadrant() const { return m_quadrant; }
    void setTasks(QList<Task> tasks);
    QuadrantTaskModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    bool fadeShown() const;
    // The box of `row` in the list's viewport.
    QRect boxRect(int row) const;

signals:
    void addRequested(int quadrant);
    void toggleRequested(const QString &taskId);
    void openRequested(const QString &taskId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateFade();

    int m_quadrant;
    QColor m_color;
    QuadrantTaskModel *m_model;
    QListView *m_list;
    QLabel *m_count;
    QLabel *m_empty;
    QWidget *m_fade;
};
