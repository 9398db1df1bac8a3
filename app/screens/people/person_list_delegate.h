#pragma once

#include "controls/swipe_list_view.h"

#include <QRect>

// Paints the rows of the people tab (no widget per row): section rows (a
// bar in the group colour, the spaced label, the count and a thin rule),
// person rows (avatar disc, name, "company · title", hub count, chevron)
// and the extra last row (a spinner while loading). A person row whose
// swipe actions are revealed is drawn shifted towards the start with
// "修改" and "删除" behind it. One layout function (on RowPainter) serves
// sizeHint, paint, the view's hit-testing and the tests. The current row
// gets the focus ring while the list has the keyboard focus.
class PersonListDelegate : public SwipeRowDelegate {
    Q_OBJECT
public:
    static constexpr int kSectionHeight = 40;
    static constexpr int kPersonHeight = 64;
    static constexpr int kMoreHeight = 48;
    static constexpr int kAvatarSize = 34;
    // Share of the row width the two swipe actions take together.
    static constexpr double kActionsShare = 0.35;

    struct PersonLayout {
        QRect content;   // the row's own part (shifted when revealed)
        QRect avatar;
        QRect name;
        QRect subtitle;
        QRect hub;       // icon + count
        QRect chevron;
        QRect editAction;
        QRect deleteAction;
    };

    explicit PersonListDelegate(QObject *parent = nullptr);

    // Geometry of a person row in `rect`; `reveal` (0..1) is how far the
    // actions are shown.
    static PersonLayout personLayout(const QRect &rect, double reveal, bool hasSubtitle,
                                     bool hasHub, int hubWidth);
    static int rowHeight(int kind);

    double actionsShare() const override { return kActionsShare; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintSection(QPainter *p, const QRect &r, const QModelIndex &index) const;
    void paintPerson(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
