/*
 * Draws the bar at the top of a page and decides what its back button does. The constructor lays
 * out the back button, the stretching title and an initially empty action row, which addAction()
 * fills later. A click either goes out as backRequested() or pops the page from its stack,
 * depending on whether that signal has a connection at that moment.
 */
#include "controls/page_title_bar.h"

#include "config/theme.h"
#include "controls/material_icon.h"
#include "controls/page_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QToolButton>

PageTitleBar::PageTitleBar(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_back(iconButton(QStringLiteral("arrow_back"), QStringLiteral("返回"), QStringLiteral("backButton")))
    , m_title(new QLabel(title))
    , m_actions(new QHBoxLayout)
{
    setObjectName(QStringLiteral("pageTitleBar"));
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    // Plain text keeps a name holding markup, such as "<b>", from being rendered as rich text.
    m_title->setTextFormat(Qt::PlainText); // titles carry names
    m_title->setFont(Theme::font(Theme::kFontHeadline, QFont::DemiBold));
    Theme::setTextRole(m_title, Theme::TextRole::Primary);
    m_actions->setSpacing(2);
    row->addWidget(m_back);
    row->addSpacing(4);
    row->addWidget(m_title, 1);
    row->addLayout(m_actions);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // Any connection to the signal, even one that only observes, turns off the bar's own pop,
        // so a connected handler has to leave the page itself.
        if (isSignalConnected(QMetaMethod::fromSignal(&PageTitleBar::backRequested))) {
            emit backRequested();
            return;
        }
        if (PageStack *stack = PageStack::of(this); stack && stack->holds(this))
            stack->pop();
    });
}

// The button is created without a parent; the layout it is added to gives it one. A 40 px square
// with a 20 px radius makes the hover area a circle.
QToolButton *PageTitleBar::iconButton(const QString &icon, const QString &tooltip, const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(MaterialIcon::icon(icon, QColor::fromRgba(Theme::kText), 24));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 20px; background: transparent; }"
        "QToolButton:hover { background: rgba(74, 144, 217, 0.10); }"
        "QToolButton:disabled { background: transparent; }"));
    return button;
}

void PageTitleBar::setTitle(const QString &title) { m_title->setText(title); }
QString PageTitleBar::title() const { return m_title->text(); }

// Hides QWidget::addAction(), so on this class the name takes a widget, not a QAction.
void PageTitleBar::addAction(QWidget *action)
{
    m_actions->addWidget(action);
}

void PageTitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor::fromRgba(Theme::kDivider));
    p.drawLine(0, height() - 1, width(), height() - 1);
}
