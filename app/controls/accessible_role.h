#pragma once

#include <QAccessible>

class QWidget;

// Screen readers see a plain QWidget as an anonymous "client" area. A
// container that stands for something more (a modal dialog layer, a toast,
// a status strip) names its role here, in its constructor, before anything
// asks for its accessibility interface. Only for widgets whose class has no
// interface of its own (QWidget, QFrame): the role replaces that interface.
namespace AccessibleRole {

void set(QWidget *widget, QAccessible::Role role);

} // namespace AccessibleRole
