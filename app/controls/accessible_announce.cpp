/*
 * Hands accessibility events to Qt after showing them to an optional test observer;
 * statusMessage() renames the widget before raising the alert, so a reader that asks for the name
 * gets the new text.
 */
#include "controls/accessible_announce.h"

#include <QAccessible>
#include <QWidget>

namespace AccessibleAnnounce {

namespace {
std::function<void(QAccessibleEvent *)> &observer()
{
    static std::function<void(QAccessibleEvent *)> o;
    return o;
}
} // namespace

void send(QAccessibleEvent &event)
{
    if (observer())
        observer()(&event);
    QAccessible::updateAccessibility(&event);
}

void statusMessage(QWidget *source, const QString &text)
{
    if (!source)
        return;
    source->setAccessibleName(text);
    QAccessibleEvent alert(source, QAccessible::Alert);
    send(alert);
}

void setObserverForTesting(std::function<void(QAccessibleEvent *)> o)
{
    observer() = std::move(o);
}

} // namespace AccessibleAnnounce
