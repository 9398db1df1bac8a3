#pragma once

#include "controls/swipe_list_view.h"

#include <QRect>

// Paints the rows of the money tab (no widget per row) in three columns of
// shares 3 : 4 : 3: the date over the kind ("支出", "收入", "转账" in the
// kind's colour); the title over "persons · note"; the amount at the end in
// the kind's colour. A row whose swipe actions are revealed is drawn
// narrowed from the end with "修改" and "删除" behind it. rowLayout() is the
// one geometry function for sizeHint, paint, hit-testing and the tests.
class TransactionListDelegate : public SwipeRowDelegate {
    Q_OBJECT
public:
    // Every row, the extra last one (more pages) too.
    static constexpr int kRowHeight = 64;
    static constexpr int kSidePadding = 12;
    static constexpr double kActionsShare = 0.35;

    struct RowLayout {
        QRect content;  // the row's own part (narrowed when revealed)
        QRect date;
        QRect kind;
        QRect title;
        QRect subtitle; // empty without a second line
        QRect amount;
        QRect editAction;
        QRect deleteAction;
        int dateFontSize = 13;
        int amountFontSize = 16;
        bool narrow = false;
    };

    explicit TransactionListDelegate(QObject *parent = nullptr);

    // Geometry of a row in `rect` with the actions shown `reveal` (0..1)
    // far. A row is narrow when three tenths of its width less 24 is under
    // 80: the date is then drawn at 11 and the amount at 12 pixels;
    // otherwise the date at 13 and the amount at 16 (13 for an amount text
    // of 10 characters or more), both times `fontScale`.
    static RowLayout rowLayout(const QRect &rect, double reveal, bool hasSubtitle, double fontScale,
                               int amountLength);

    double actionsShare() const override { return kActionsShare; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The font scale of the window the rows are drawn in (1.0 by default).
    void setFontScale(double scale) { m_fontScale = scale; }

private:
    void paintTransaction(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    double m_fontScale = 1.0;
};
