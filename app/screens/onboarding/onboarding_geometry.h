#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the guide's spotlight, bubble and arrow go, as plain functions of the
// overlay's size, the target's rectangle (the hole, in overlay coordinates)
// and the bubble's height. The overlay paints with them and tests call them
// directly.
namespace OnboardingGeometry {

inline constexpr qreal kEdge = 12;           // bubble to the overlay's edges
inline constexpr qreal kGap = 6;             // bubble to the target
inline constexpr qreal kArrowHeight = 14;
inline constexpr qreal kArrowHalfBase = 9;
inline constexpr qreal kArrowTipInset = 18;  // tip to the bubble's sides, at least
inline constexpr qreal kHoleGrow = 8;
inline constexpr qreal kHoleRadius = 14;
inline constexpr qreal kCardRadius = 16;
inline constexpr qreal kDimOpacity = 0.55;

// 300 in an overlay wider than 600, else 260.
qreal bubbleWidth(qreal overlayWidth);

struct Layout {
    QRectF bubble;               // the card, in overlay coordinates
    std::optional<QRectF> hole;  // the target's rectangle
    bool above = false;          // the bubble is above the target
    // The arrow's tip, x from the bubble's left; none without a hole.
    std::optional<qreal> arrowTipX;

    bool operator==(const Layout &) const = default;
};

// The bubble of `bubbleHeight` in an overlay of `size`, placed against
// `hole` (or at the bottom centre without one).
Layout layout(QSizeF size, std::optional<QRectF> hole, qreal bubbleHeight);

// The arrow's outline in overlay coordinates (tip and the two base corners):
// a strip of 14 between the card and the target, 1 into the card so it
// covers the card's border. Empty without a hole.
QPolygonF arrow(const Layout &layout);

// The dimmed area: the whole overlay less the hole grown by 8 with corners
// of 14; the whole overlay when there is no hole but the step has a target
// (not on screen yet); nothing for a step without a target.
QPainterPath dimmedArea(QSizeF size, std::optional<QRectF> hole, bool hasTarget);

} // namespace OnboardingGeometry
