#pragma once

#include <QRectF>

class QPainter;

// The keyboard focus mark of controls that paint themselves (list rows, the
// navigation rail, the tab bar): a 2-pixel brand-blue rounded outline just
// inside `rect`. Widgets drawn by the style get theirs from the application
// style sheet.
namespace FocusRing {

inline constexpr double kWidth = 2.0;

void paint(QPainter &painter, const QRectF &rect, double radius);

} // namespace FocusRing
