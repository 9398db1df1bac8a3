#include "screens/profile/profile_page.h"

#include "config/theme.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"

#include <QHBoxLayout>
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
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("profilePageBody"));
    page->setStyleSheet(QStringLiteral("#profilePageBody { background: #F5F7FA; }"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 16, 16, 24);
    auto *column = new QWidget;
    column->setMaximumWidth(kColumnMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    centre->addWidget(column, 1, Qt::AlignHCenter);
    scroll->setWidget(page);
    v->addWidget(scroll, 1);
}

void ProfilePage::showLoginScreen(PageStack *stack)
{
    if (stack && stack->currentRoute() != QLatin1String("/"))
        stack->resetTo(QStringLiteral("/"));
}

void ProfilePage::leave()
{
    if (PageStack *stack = PageStack::of(this))
        stack->remove(this);
}
