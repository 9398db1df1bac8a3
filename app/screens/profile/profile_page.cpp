/*
 * Builds the common frame for profile pages, a title bar above a scroll area whose column the
 * derived pages fill, and holds the two ways out: leave() for one page and showLoginScreen() for
 * the whole stack.
 */
#include "screens/profile/profile_page.h"

#include "config/theme.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "controls/page_width.h"

#include <QScrollArea>
#include <QVBoxLayout>

ProfilePage::ProfilePage(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_bar(new PageTitleBar(title))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(Theme::kPageBackground));
    setPalette(pal);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(m_bar);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setAccessibleName(title);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("profilePageBody"));
    // The selector names this one widget, so the background doesn't spread to the cards inside it.
    page->setStyleSheet(QStringLiteral("#profilePageBody { background: #F5F7FA; }"));
    m_column = new QVBoxLayout(page);
    m_column->setSpacing(14);
    PageWidth::apply(page, m_column, {.top = 16, .bottom = 24, .limit = kColumnMaxWidth});
    scroll->setWidget(page);
    v->addWidget(scroll, 1);
}

void ProfilePage::showLoginScreen(PageStack *stack)
{
    // A null stack is accepted, because callers pass a guarded pointer after a wait. A stack
    // already at "/" is left alone, so the login screen isn't built twice.
    if (stack && stack->currentRoute() != QLatin1String("/"))
        stack->resetTo(QStringLiteral("/"));
}

void ProfilePage::leave()
{
    // Does nothing when the page is in no stack.
    if (PageStack *stack = PageStack::of(this))
        stack->remove(this);
}
