#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringView>

#include <optional>

class QPainter;
class QRectF;

// Icons of the Material Icons font, by name ("people", "check_circle").
// The font is loaded once from the system's font package; the names are the
// font's own (its code point table is generated at build time).
namespace MaterialIcon {

// Loads the icon font (once); false when the font file is missing.
bool ensureLoaded();
// The font family of the icons ("Material Icons").
QString family();
// The icon font at `pixelSize`.
QFont font(int pixelSize);

// The code point of `name`, or none for an unknown name.
std::optional<char32_t> codePoint(QStringView name);
// The glyph of `name` as text (empty for an unknown name).
QString glyph(QStringView name);

// Draws `name` centred in `rect` in `color` at `pixelSize`.
void paint(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color,
           int pixelSize);
// `name` drawn into a transparent square pixmap of `size` device-independent
// pixels at `devicePixelRatio`.
QPixmap pixmap(QStringView name, const QColor &color, int size, qreal devicePixelRatio = 2.0);
// An icon of `name` in `color` (for buttons and actions).
QIcon icon(QStringView name, const QColor &color, int size = 24);

} // namespace MaterialIcon
