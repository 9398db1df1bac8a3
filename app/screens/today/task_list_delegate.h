#pragma once

#include "controls/swipe_list_view.h"

#include <QRect>

// Paints the task cards (no widget per task): a bar in the priority colour,
// the title line (a repeat icon first for recurring tasks; grey and struck
// through when completed), the due line in its colour, the persons line,
// the overdue pill and the check box. A card whose swipe actions are shown
// narrows from its end with "修改" and "删除" behind it. cardLayout is the
// one geometry function of paint, sizeHint, hit-testing and the tests.
class TaskListDelegate : public SwipeRowDelegate {
    Q_OBJECT
public:
    static constexpr double kActionsShare = 0.35;
    static constexpr int kCheckSize = 24;

    struct CardLayout {
        QRect card;       // the white card (shifted when revealed)
        QRect bar;
        QRect repeatIcon; // empty when not recurring
        QRect title;
        QRect due;        // empty without a due text
        QRect names;      // empty without names
        QRect overdueTag; // empty without the tag
        QRect check;
        QRect editAction;
        QRect deleteAction;
    };

    explicit TaskListDelegate(QObject *parent = nullptr);

    static int rowHeight(bool hasDue, bool hasNames);
    static CardLayout cardLayout(const QRect &rect, double reveal, bool recurring, bool hasDue, bool hasNames,
                                 int tagWidth);
    // Width of the overdue pill for `days` (0: no pill).
    static int tagWidth(int days);

    double actionsShare() const override { return kActionsShare; }
    // The card inside the row, which the actions share.
    static QRect cardArea(const QRect &rect);
    QRect actionArea(const QRect &rect) const override { return cardArea(rect); }
    // Whether `pos` hits the check box of the card at `index` drawn in `rect`.
    bool hitsCheck(const QRect &rect, const QModelIndex &index, const QPoint &pos) const;
    CardLayout layoutOf(const QRect &rect, const QModelIndex &index) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
