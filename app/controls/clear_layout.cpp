/*
 * Drains a layout from the front, recursing into nested ones.
 */
#include "controls/clear_layout.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *child = item->layout()) {
            clearLayout(child);
        }
        // takeAt() passed ownership here; deleting a widget's item leaves the widget alive.
        delete item;
    }
}
