#pragma once

#include <QColor>
#include <QRgb>
#include <QString>

#include "config/theme.h"

class QPushButton;
class QToolButton;

// The program's shared buttons. Screens build their buttons here instead of
// carrying their own factories, so size, cursor, focus and look stay alike.
namespace AppButtons {

// A bordered button with a leading icon ("添加联系方式", "查看图谱").
QPushButton *outline(const QString &icon, const QString &text, const QString &objectName,
                     QRgb iconColor = Theme::kPrimary);
// A button of a Theme variant ("primary", "text", "danger", "outline", or
// empty for the plain light one).
QPushButton *variant(const QString &text, const char *variant, const QString &objectName);
// A small square icon button (34 × 34) whose tooltip is also its
// accessible name.
QToolButton *icon(const QString &icon, QRgb color, const QString &tooltip, const QString &objectName);
// A pill in `color` on a pale fill of it (a relation, a group).
QPushButton *chip(const QString &text, const QColor &color, const QString &objectName);

} // namespace AppButtons
