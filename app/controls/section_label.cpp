/*
 * Sets a QLabel's font and style once, in the constructor; the top padding separates it from what
 * stands above.
 */
#include "controls/section_label.h"

#include "config/theme.h"

SectionLabel::SectionLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setObjectName(QStringLiteral("sectionLabel"));
    setFont(Theme::font(13, QFont::Bold));
    setStyleSheet(QStringLiteral("color: #8A9099; padding-top: 4px;"));
}
