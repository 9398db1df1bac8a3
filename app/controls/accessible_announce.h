#pragma once

#include <QString>

#include <functional>

class QAccessibleEvent;
class QWidget;

// What the program tells assistive technology on its own: status messages
// and the events of the painted controls. Everything goes through send(),
// so a test can watch the events on a platform without an accessibility
// bridge (where Qt drops them).
namespace AccessibleAnnounce {

// Passes `event` to the accessibility bridge (and the test observer).
void send(QAccessibleEvent &event);

// A toast or a status strip that shows `text`: it becomes named by the text
// and raises an alert, which a screen reader speaks without moving the
// keyboard focus. `source` is the widget showing the text (given a role with
// AccessibleRole::set).
void statusMessage(QWidget *source, const QString &text);

// Sees every event send() passes (empty to stop).
void setObserverForTesting(std::function<void(QAccessibleEvent *)> observer);

} // namespace AccessibleAnnounce
