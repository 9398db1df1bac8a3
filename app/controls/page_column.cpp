/*
 * Sets up the column layout of a page and the scrolling column inside it.
 */
#include "controls/page_column.h"

#include "config/theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace PageColumn {

QVBoxLayout *fill(QWidget *page)
{
    return fill(page, QColor::fromRgba(Theme::kPageBackground));
}

QVBoxLayout *fill(QWidget *page, const QColor &background)
{
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, background);
    page->setPalette(pal);
    // Becomes the page's layout, so the page must not have one yet.
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

Scroll scroll(PageWidth::Options options, int spacing)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    PageWidth::apply(content, column, options);
    // Set after apply(), so the `spacing` argument has the last word.
    column->setSpacing(spacing);
    // The layout has to be in place before setWidget(), or the content would not show. The area
    // takes ownership of the content.
    area->setWidget(content);
    return {area, content, column};
}

} // namespace PageColumn
