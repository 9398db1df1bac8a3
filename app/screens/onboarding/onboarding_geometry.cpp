/*
 * Computes the guide's placement from sizes and rectangles alone, keeping no state. layout() picks
 * the side of the target, keeps the card inside the overlay and records the arrow tip relative to
 * the card; arrow() turns that result back into overlay coordinates. dimmedArea() works separately
 * from the same hole.
 */
#include "screens/onboarding/onboarding_geometry.h"

#include <algorithm>

namespace OnboardingGeometry {

qreal bubbleWidth(qreal overlayWidth)
{
    return overlayWidth > 600 ? 300 : 260;
}

Layout layout(QSizeF size, std::optional<QRectF> hole, qreal bubbleHeight)
{
    const qreal W = size.width();
    const qreal H = size.height();
    const qreal w = bubbleWidth(W);
    Layout out;
    out.hole = hole;

    // The card is centred on the target, then pushed inside the edges. In an overlay 400 wide, w
    // is 260; a target centred at x = 50 asks for -80 and gets 12. The inner max keeps the upper
    // bound from falling below kEdge in a narrow overlay, which std::clamp does not allow.
    qreal left;
    if (!hole)
        left = (W - w) / 2;
    else
        left = std::clamp(hole->center().x() - w / 2, kEdge, std::max(kEdge, W - w - kEdge));

    qreal top;
    if (!hole) {
        top = H - bubbleHeight - kEdge;
    } else {
        // At least as much room above the target as below it: above.
        out.above = hole->top() >= H - hole->bottom();
        top = out.above ? hole->top() - kGap - bubbleHeight : hole->bottom() + kGap;
    }
    // Staying inside the overlay comes before the gap: with too little room on the chosen side the
    // card slides over the target.
    top = std::clamp(top, kEdge, std::max(kEdge, H - bubbleHeight - kEdge));
    out.bubble = QRectF(left, top, w, bubbleHeight);

    // The tip follows the target's centre, not the card's: with the centre at 50 and left at 12 it
    // is 38, within 18 to 242 for a card of 260.
    if (hole)
        out.arrowTipX = std::clamp(hole->center().x() - left, kArrowTipInset, w - kArrowTipInset);
    return out;
}

QPolygonF arrow(const Layout &l)
{
    if (!l.arrowTipX)
        return {};
    const qreal tipX = l.bubble.left() + *l.arrowTipX;
    qreal baseY;
    qreal tipY;
    if (l.above) {
        // Under the card, pointing down.
        baseY = l.bubble.bottom() - 1;
        tipY = baseY + kArrowHeight;
    } else {
        // On top of the card, pointing up.
        baseY = l.bubble.top() + 1;
        tipY = baseY - kArrowHeight;
    }
    return QPolygonF({QPointF(tipX - kArrowHalfBase, baseY), QPointF(tipX, tipY),
                      QPointF(tipX + kArrowHalfBase, baseY)});
}

QPainterPath dimmedArea(QSizeF size, std::optional<QRectF> hole, bool hasTarget)
{
    QPainterPath path;
    if (!hasTarget && !hole)
        return path;
    path.addRect(QRectF(QPointF(0, 0), size));
    if (hole) {
        QPainterPath cut;
        cut.addRoundedRect(hole->adjusted(-kHoleGrow, -kHoleGrow, kHoleGrow, kHoleGrow), kHoleRadius, kHoleRadius);
        path = path.subtracted(cut);
    }
    return path;
}

} // namespace OnboardingGeometry
