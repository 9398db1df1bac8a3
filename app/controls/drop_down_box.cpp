/*
 * Hides the combo box's native arrow through a style sheet and paints an icon in the space this
 * frees, lighter or darker depending on whether the box is enabled.
 */
#include "controls/drop_down_box.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QPainter>

DropDownBox::DropDownBox(QWidget *parent) : QComboBox(parent)
{
    // The 30px of right padding keep the current text clear of the painted arrow.
    setStyleSheet(QStringLiteral(
        "QComboBox { padding-right: 30px; }"
        "QComboBox::drop-down { border: none; width: 30px; subcontrol-origin: padding;"
        " subcontrol-position: center right; }"
        "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"
        "QComboBox QAbstractItemView { border: 1px solid #DDE1E6; background: white; padding: 4px;"
        " selection-background-color: #E8F1FB; selection-color: #1F2329; outline: none; }"));
    setCursor(Qt::PointingHandCursor);
}

void DropDownBox::paintEvent(QPaintEvent *event)
{
    // The base class paints first, so the arrow ends up on top of the field.
    QComboBox::paintEvent(event);
    QPainter p(this);
    // In a box 200 wide and 38 high the arrow starts at x 172 and y 8, leaving 6 pixels to the
    // right edge.
    const QRectF arrow(width() - 28, (height() - 22) / 2.0, 22, 22);
    MaterialIcon::paint(p, arrow, u"arrow_drop_down", QColor::fromRgba(isEnabled() ? Theme::kTextMuted : Theme::kChevron), 22);
}
