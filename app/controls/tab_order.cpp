/*
 * Gathers focusable widgets by a depth-first walk in which the two collect() overloads call each
 * other, then links each one to the next.
 */
#include "controls/tab_order.h"

#include <QLayout>
#include <QScrollArea>
#include <QWidget>

#include <vector>

namespace TabOrder {

namespace {

void collect(QWidget *widget, std::vector<QWidget *> &out);

void collect(QLayout *layout, std::vector<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            collect(w, out);
        else if (QLayout *child = item->layout())
            collect(child, out);
    }
}

void collect(QWidget *widget, std::vector<QWidget *> &out)
{
    // A hidden widget drops out with everything inside it. isHidden() stays false for widgets
    // whose window is merely not shown yet, so the chain can be built before showing.
    if (widget->isHidden())
        return;
    auto *scroll = qobject_cast<QScrollArea *>(widget);
    if (!scroll && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        out.push_back(widget);
    if (scroll) {
        if (scroll->widget())
            collect(scroll->widget(), out);
        return;
    }
    if (widget->layout())
        collect(widget->layout(), out);
}

} // namespace

void chainInLayoutOrder(QWidget *container, QWidget *last)
{
    std::vector<QWidget *> widgets;
    if (container->layout())
        collect(container->layout(), widgets);
    if (last)
        widgets.push_back(last);
    // For A, B, C this links A to B, then B to C; fewer than two widgets link nothing.
    for (size_t i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

} // namespace TabOrder
