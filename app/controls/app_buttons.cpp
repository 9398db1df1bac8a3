/*
 * Creates buttons without a parent, so the caller must place them in a layout or give them one to
 * own them. Most of the look comes from a Theme variant set on the button; the chip alone carries
 * its own style sheet, because its colour is free.
 */
#include "controls/app_buttons.h"

#include "controls/material_icon.h"

#include <QPushButton>
#include <QToolButton>

namespace AppButtons {

QPushButton *outline(const QString &icon, const QString &text, const QString &objectName, QRgb iconColor)
{
    auto *b = new QPushButton(MaterialIcon::icon(icon, QColor::fromRgba(iconColor), 18), text);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(34);
    Theme::setVariant(b, "outline");
    return b;
}

QPushButton *variant(const QString &text, const char *variant, const QString &objectName)
{
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    // A null or empty variant sets nothing, which leaves the plain look.
    if (variant && *variant)
        Theme::setVariant(b, variant);
    return b;
}

QToolButton *icon(const QString &icon, QRgb color, const QString &tooltip, const QString &objectName)
{
    auto *b = new QToolButton;
    b->setObjectName(objectName);
    b->setIcon(MaterialIcon::icon(icon, QColor::fromRgba(color), 20));
    b->setToolTip(tooltip);
    // The button has no text, so without this a screen reader would have no name to speak.
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(34, 34);
    return b;
}

QPushButton *chip(const QString &text, const QColor &color, const QString &objectName)
{
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    // %1 is used twice, for the text and the focus border, and %2 is the same colour at 10%
    // opacity. The fill is written as HexArgb because the plain name() drops alpha and would paint
    // it solid.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 13px;"
                                    " padding: 4px 12px; min-height: 0px; }"
                                    "QPushButton:focus { border: 2px solid %1; }")
                         .arg(color.name(), Theme::withOpacity(color.rgba(), 0.10).name(QColor::HexArgb)));
    return b;
}

} // namespace AppButtons
