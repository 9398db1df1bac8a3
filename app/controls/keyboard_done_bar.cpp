/*
 * Positions a content widget and a bar by hand, without a layout. Both a new bottom inset and a
 * resize lead to place(), which works from the stored inset alone. The button only clears the
 * keyboard focus; the bar stays until the inset is set back to 0.
 */
#include "controls/keyboard_done_bar.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <algorithm>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>

KeyboardDoneBar::KeyboardDoneBar(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_bar(new QWidget(this))
{
    setObjectName(QStringLiteral("keyboardDoneBar"));
    content->setParent(this);

    m_bar->setObjectName(QStringLiteral("keyboardBar"));
    m_bar->setStyleSheet(QStringLiteral("QWidget#keyboardBar { background: #F1F2F4;"
                                        " border-top: 1px solid #DADDE1; }"));
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch(1);
    auto *done = new QPushButton(MaterialIcon::icon(u"keyboard_hide", QColor::fromRgba(Theme::kPrimary), 20),
                                 QStringLiteral("完成"));
    done->setObjectName(QStringLiteral("keyboardDone"));
    done->setFont(Theme::font(15, QFont::DemiBold));
    Theme::setVariant(done, "text");
    connect(done, &QPushButton::clicked, this, [] {
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    });
    row->addWidget(done);
    m_bar->hide();
}

void KeyboardDoneBar::setBottomInset(int inset)
{
    // A negative inset counts as no keyboard.
    m_inset = std::max(0, inset);
    place();
}

bool KeyboardDoneBar::isBarShown() const
{
    return m_inset > 0;
}

void KeyboardDoneBar::resizeEvent(QResizeEvent *)
{
    place();
}

void KeyboardDoneBar::place()
{
    if (m_inset <= 0) {
        m_bar->hide();
        m_content->setGeometry(rect());
        return;
    }
    // With height 800 and inset 300 the bar's top is 800 - 300 - 44 = 456.
    const int barTop = height() - m_inset - kBarHeight;
    // The content is shifted, not shrunk: it keeps its full height, so its top 44 pixels leave the
    // view and its layout does not change.
    m_content->setGeometry(0, -kBarHeight, width(), height());
    m_bar->setGeometry(0, barTop, width(), kBarHeight);
    m_bar->show();
    // The content became a child after the bar and so stacks above it; without this it would cover
    // the bar.
    m_bar->raise();
}
