#pragma once

#include <QRect>

class QWidget;

// The width rules of the layout, in one place. Every rule depends only on
// the width of the window (in device-independent pixels); screens ask these
// instead of hard-coding sizes.
class UiConfig {
public:
    explicit UiConfig(double windowWidth) : m_width(windowWidth) {}
    // The rules for the window that holds `widget`.
    static UiConfig of(const QWidget *widget);

    double width() const { return m_width; }

    // 1.08 above 1024, else 1.0; screens multiply their text sizes by it.
    double fontScale() const;
    // `pixelSize` multiplied by fontScale, rounded.
    int scaled(int pixelSize) const;
    // The content width limit: 1100 above 1440, 960 above 1024, else 720.
    int contentLimit() const;
    // Whether content is limited: the window is wider than the limit.
    bool constrainsContent() const { return m_width > contentLimit(); }
    // The part of `area` the content takes: `area` itself when the window is
    // not wider than the limit, otherwise a band of the limit's width centred
    // horizontally in it.
    QRect constrainContent(const QRect &area) const;
    // Page padding on all four sides: 32 above 1024, 24 above 600, else 16.
    int getPadding() const;
    // 48 from 500 up, else 44.
    int getButtonHeight() const;
    // 6 below 500, 8 from 500 to below 800, 12 from 800 up.
    int getCardMargin() const;

private:
    double m_width;
};
