/*
 * Draws icons as glyphs of a font. A name is looked up in a sorted table, its code point becomes a
 * string, and paint() draws that with the icon font; pixmap() and icon() build on paint(). font()
 * goes through family() to ensureLoaded(), so the first use loads the font without a set-up call.
 * An unknown name draws nothing.
 */
#include "controls/material_icon.h"

#include <QFontDatabase>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace MaterialIcon {

namespace {

struct Entry {
    std::string_view name;
    char32_t code;
};

// Sorted by name; generated from the font package's scss map.
constexpr Entry kCodePoints[] = {
#include "material_icon_codepoints.inc"
};

constexpr const char *kFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Written by ensureLoaded(); stays empty when the load failed.
QString &loadedFamily()
{
    static QString family;
    return family;
}

} // namespace

bool ensureLoaded()
{
    // The static initialiser runs once, so a failed load is remembered and neither retried nor
    // logged again.
    static const bool loaded = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
        if (id < 0) {
            qWarning("MaterialIcon: icon font not found at %s", kFontFile);
            return false;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        loadedFamily() = families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
        return true;
    }();
    return loaded;
}

QString family()
{
    ensureLoaded();
    // After a failed load the usual family name is still returned, so font matching can pick an
    // installed copy.
    return loadedFamily().isEmpty() ? QStringLiteral("Material Icons") : loadedFamily();
}

QFont font(int pixelSize)
{
    QFont f(family());
    f.setPixelSize(pixelSize);
    // Without merging, a glyph missing here is not borrowed from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::optional<char32_t> codePoint(QStringView name)
{
    const QByteArray latin = name.toLatin1();
    // `key` only points into `latin`, which must outlive the search.
    const std::string_view key(latin.constData(), size_t(latin.size()));
    // Binary search relies on the table's order and yields the first name not less than `key`;
    // that can be a different name, hence the equality test after it.
    const auto it = std::lower_bound(std::begin(kCodePoints), std::end(kCodePoints), key,
                                     [](const Entry &e, std::string_view k) { return e.name < k; });
    if (it == std::end(kCodePoints) || it->name != key)
        return std::nullopt;
    return it->code;
}

QString glyph(QStringView name)
{
    const auto code = codePoint(name);
    if (!code)
        return {};
    return QString::fromUcs4(&*code, 1);
}

void paint(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color,
           int pixelSize)
{
    const QString text = glyph(name);
    if (text.isEmpty())
        return;
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QPixmap pixmap(QStringView name, const QColor &color, int size, qreal devicePixelRatio)
{
    // Size 20 at ratio 2.0 allocates 40 by 40 physical pixels. With the ratio set before painting,
    // drawing still uses 20 by 20 coordinates.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels until it is filled.
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(0, 0, size, size), name, color, size);
    return pm;
}

QIcon icon(QStringView name, const QColor &color, int size)
{
    QIcon result;
    // Holds the icon at two densities, so that QIcon can choose the one that suits the screen.
    result.addPixmap(pixmap(name, color, size, 1.0));
    result.addPixmap(pixmap(name, color, size, 2.0));
    return result;
}

} // namespace MaterialIcon
