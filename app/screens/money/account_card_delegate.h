#pragma once

#include "controls/swipe_list_view.h"

#include <QRect>

// Paints the account cards of the accounts overview: a white rounded card
// with the badge (the account's emoji), the name over the kind line and the
// balance at the end (dark green, dark red when negative). Swiped, the card
// narrows and "编辑" (blue) and "删除" (red) show behind it, together 35 %
// of its width. Rows carry the texts in the roles below.
class AccountCardDelegate : public SwipeRowDelegate {
    Q_OBJECT
public:
    enum Roles { NameRole = Qt::UserRole + 1, TypeLineRole, BadgeRole, BalanceRole, NegativeRole, IdRole };

    static constexpr int kRowHeight = 84;
    static constexpr double kActionsShare = 0.35;

    struct CardLayout {
        QRect card;
        QRect badge;
        QRect name;
        QRect typeLine;
        QRect balance;
        QRect editAction;
        QRect deleteAction;
    };
    static CardLayout cardLayout(const QRect &rect, double reveal, int balanceWidth);

    using SwipeRowDelegate::SwipeRowDelegate;

    QList<Action> actions() const override;
    double actionsShare() const override { return kActionsShare; }
    // The card inside the row, which the actions share.
    static QRect cardArea(const QRect &rect);
    QRect actionArea(const QRect &rect) const override { return cardArea(rect); }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
