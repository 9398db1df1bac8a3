/*
 * Paints a dot and a counted label directly, without child widgets. sizeHint() and paintEvent()
 * share scaledFont(), text() and the dot constants, so a change to the layout in one needs the
 * same change in the other.
 */
#include "controls/stat_chip.h"

#include "config/theme.h"
#include "config/ui_config.h"

#include <algorithm>
#include <QPainter>

namespace {
constexpr int kDot = 8;
constexpr int kGap = 6;
} // namespace

StatChip::StatChip(const QString &label, int count, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_count(count)
    , m_color(color)
{
    setObjectName(QStringLiteral("statChip"));
}

void StatChip::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    setAccessibleName(text());
    // More digits need more width, so the layout must ask sizeHint() again; update() alone would
    // only repaint.
    updateGeometry();
    update();
}

QString StatChip::text() const
{
    return m_label + QLatin1Char(' ') + QString::number(m_count);
}

QFont StatChip::scaledFont() const
{
    return Theme::font(UiConfig::of(this).scaled(Theme::kFontSmall));
}

QSize StatChip::sizeHint() const
{
    const QFontMetrics fm(scaledFont());
    return {kDot + kGap + fm.horizontalAdvance(text()) + 2, std::max(kDot, fm.height())};
}

void StatChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // Centres the dot: at a height of 15 it starts at 3.5.
    p.drawEllipse(QRectF(0, (height() - kDot) / 2.0, kDot, kDot));
    p.setPen(QColor::fromRgba(Theme::kTextStrong));
    p.setFont(scaledFont());
    p.drawText(rect().adjusted(kDot + kGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}
