/*
 * Derives layout sizes from the window width by comparing it with fixed breakpoints. Font scale,
 * content limit and padding step up only above theirs, button height and card margin already at
 * theirs: exactly 1024 still gets padding 24, exactly 500 gets height 48.
 */
#include "config/ui_config.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

UiConfig UiConfig::of(const QWidget *widget)
{
    // Width 0 selects the smallest size of each rule.
    if (!widget)
        return UiConfig(0);
    return UiConfig(widget->window()->width());
}

double UiConfig::fontScale() const
{
    return m_width > 1024 ? 1.08 : 1.0;
}

int UiConfig::scaled(int pixelSize) const
{
    // For example, 14 in a 1200 wide window is 15.12, giving 15.
    return int(std::lround(pixelSize * fontScale()));
}

int UiConfig::contentLimit() const
{
    if (m_width > 1440)
        return 1100;
    if (m_width > 1024)
        return 960;
    return 720;
}

QRect UiConfig::constrainContent(const QRect &area) const
{
    if (!constrainsContent())
        return area;
    const int limit = std::min(contentLimit(), area.width());
    // An area 1200 wide at x 0 in a 1200 wide window has limit 960, so the band starts at 120.
    return QRect(area.x() + (area.width() - limit) / 2, area.y(), limit, area.height());
}

int UiConfig::getPadding() const
{
    if (m_width > 1024)
        return 32;
    if (m_width > 600)
        return 24;
    return 16;
}

int UiConfig::getButtonHeight() const
{
    return m_width >= 500 ? 48 : 44;
}

int UiConfig::getCardMargin() const
{
    if (m_width < 500)
        return 6;
    if (m_width < 800)
        return 8;
    return 12;
}
