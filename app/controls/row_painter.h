#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// The kit for list rows painted by a delegate (no widget per row): a
// leading mark (an avatar disc with initials, a checkbox, an icon), a title
// and an optional second line, both elided, and a trailing part (an icon,
// a badge, a count) at the end. layout() is the one geometry function: a
// delegate's paint and sizeHint and the tests all call it, so what is drawn
// and what is hit-tested cannot drift apart.
//
//   const RowPainter::Layout l = RowPainter::layout(option.rect, spec);
//   RowPainter::paintDisc(*p, l.lead, color, initials, discFont);
//   RowPainter::paintLines(*p, l, title, subtitle, RowPainter::lineStyle());
//   RowPainter::paintTrailingIcon(*p, l.trailing, u"chevron_right", grey);
//
// Used by the people list, the person picker sheet and the contacts picker;
// task, transaction and statement rows take the same shape.
namespace RowPainter {

struct Spec {
    int leadInset = 16;     // from the row's start to the lead
    int leadSize = 34;      // side of the lead square (0: no lead)
    int leadNudge = 0;      // the lead moved down by this (optical centring)
    int leadGap = 12;       // from the lead's end to the text
    int endInset = 12;      // from the row's end to the trailing part
    int trailingWidth = 0;  // 0: no trailing part
    int trailingHeight = 20;
    int trailingGap = 8;    // between the text and the trailing part
    bool hasSubtitle = false;
    int titleHeight = 22;
    int subtitleHeight = 18;
};

struct Layout {
    QRect lead;
    QRect title;
    QRect subtitle;  // empty without a second line
    QRect trailing;  // empty without a trailing part
    int textLeft = 0;
    int textRight = 0;
};

// The geometry of a row in `rect`. The title and second line sit around the
// vertical centre (title above, second line below); a lone title is centred.
Layout layout(const QRect &rect, const Spec &spec);

struct LineStyle {
    QFont titleFont;
    QColor titleColor;
    QFont subtitleFont;
    QColor subtitleColor;
};
// Titles 15 px semi-bold in the text colour, second lines 12 px muted.
const LineStyle &lineStyle();

// A disc filled with `color` at `fillOpacity`, `text` centred in `color`.
void paintDisc(QPainter &p, const QRectF &disc, const QColor &color, const QString &text, const QFont &font,
               double fillOpacity = 0.12);
// The title and (when the layout has one) the second line, each elided at
// its end to fit.
void paintLines(QPainter &p, const Layout &layout, const QString &title, const QString &subtitle,
                const LineStyle &style);
// A Material icon centred in `rect` at `size`.
void paintTrailingIcon(QPainter &p, const QRectF &rect, const QString &icon, const QColor &color, int size = 20);
// The thin rule under a row, from `left` to the row's end less `endInset`.
void paintSeparator(QPainter &p, const QRect &row, int left, int endInset);
// One swipe action behind a revealed row: `rect` filled with `color`, the
// Material icon over the text, both white; nothing but the fill while the
// action is too narrow to read.
void paintSwipeAction(QPainter &p, const QRect &rect, const QColor &color, const QString &icon,
                      const QString &text, const QFont &font);

// What a screen reader says for a painted row (the models' answer to
// Qt::AccessibleTextRole): its lines in order, the empty ones left out.
QString accessibleText(const QStringList &lines);

} // namespace RowPainter
