/*
 * Reads a PNG when the widget is built and paints it centred in a fixed square, or paints an icon
 * if the image came out null.
 */
#include "controls/app_logo.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QImageReader>
#include <QPainter>

namespace {
QString &overridePath()
{
    static QString path;
    return path;
}
} // namespace

QString AppLogo::resourcePath()
{
    return overridePath().isEmpty() ? QStringLiteral(":/images/Tallymere-logo-transparent.png")
                                    : overridePath();
}

// Each logo keeps the pixmap it loaded in its constructor, so a new path shows only in logos built
// afterwards.
void AppLogo::setResourcePathForTesting(const QString &path)
{
    overridePath() = path;
}

QPixmap AppLogo::image()
{
    // Named as PNG: without a format the reader loads every image plug-in to
    // ask which one reads the file (a few milliseconds of start-up).
    return QPixmap::fromImage(QImageReader(resourcePath(), "png").read());
}

// A default-constructed QColor is invalid, which is how an omitted fallback colour is recognised
// and replaced by the primary one.
AppLogo::AppLogo(int size, QColor fallbackColor, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_fallback(fallbackColor.isValid() ? fallbackColor : QColor::fromRgba(Theme::kPrimary))
    , m_image(image())
{
    setObjectName(QStringLiteral("appLogo"));
    setFixedSize(size, size);
}

void AppLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image.isNull()) {
        MaterialIcon::paint(p, rect(), u"pets", m_fallback, m_size);
        return;
    }
    // Fits the whole image without distortion: 200 × 100 in a 50-pixel square becomes 50 × 25,
    // drawn from y = 12.
    const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), scaled);
    target.moveCenter(rect().center());
    p.drawPixmap(target, m_image);
}
