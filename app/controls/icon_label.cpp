/*
 * Hands the stored icon name, colour and size to MaterialIcon::paint() on each repaint; the
 * setters store a value and schedule that repaint.
 */
#include "controls/icon_label.h"

#include "controls/material_icon.h"

#include <QPainter>

IconLabel::IconLabel(const QString &icon, const QColor &color, int size, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_size(size)
{
    setFixedSize(size, size);
    // Lets clicks on the icon go to the widget beneath it, such as a pressable row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconLabel::setIcon(const QString &icon)
{
    m_icon = icon;
    update();
}

void IconLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    MaterialIcon::paint(p, rect(), m_icon, m_color, m_size);
}
