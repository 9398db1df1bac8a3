#pragma once

#include <QRect>
#include <QStyledItemDelegate>

// Paints the rows of the network map (no widget per row): the "我" disc,
// the gap between cards, each group's card header (icon, name and count on
// the group colour) and the person rows (disc with the first character,
// name, second line, a call button when there is a phone, a chevron). The
// cards are centred and at most kCardMaxWidth wide. One layout function
// serves paint, the view's hit-testing and the tests.
class NetworkMapDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kMeHeight = 132;
    static constexpr int kGapHeight = 14;
    static constexpr int kHeaderHeight = 48;
    static constexpr int kPersonHeight = 62;
    static constexpr int kCardMaxWidth = 720;
    static constexpr int kDiscSize = 36;
    static constexpr int kCallSize = 36;

    struct PersonLayout {
        QRect card;
        QRect disc;
        QRect title;
        QRect subtitle; // empty without a second line
        QRect call;     // empty without a phone
        QRect chevron;
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    // The card's part of a row.
    static QRect cardRect(const QRect &row);
    static PersonLayout personLayout(const QRect &row, bool hasSecondLine, bool hasPhone);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
