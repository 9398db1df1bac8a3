/*
 * Lays a title and icon buttons out in a single row, the buttons following the title in the order
 * addButton() is called.
 */
#include "controls/tab_header.h"

#include "config/theme.h"
#include "controls/page_title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TabHeader::TabHeader(const QString &title, const QString &titleObjectName, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(20, 14, 12, 6);
    auto *label = new QLabel(title);
    label->setObjectName(titleObjectName);
    label->setFont(Theme::font(Theme::kFontDisplay, QFont::Bold));
    Theme::setTextRole(label, Theme::TextRole::Primary);
    // The stretch of 1 gives the title all the spare width, which keeps the buttons, added without
    // stretch, at the end of the row.
    m_row->addWidget(label, 1);
}

QToolButton *TabHeader::addButton(const QString &icon, const QString &tooltip, const QString &objectName,
                                  const QString &guideTarget)
{
    QToolButton *button = PageTitleBar::iconButton(icon, tooltip, objectName);
    button->setProperty("onboardingTarget", guideTarget);
    m_row->addWidget(button);
    return button;
}
