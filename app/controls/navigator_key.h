#pragma once

class PageStack;
class QWidget;

// The handle on the root page stack through which code outside any screen
// (the start-up update check, the guide host) reaches the current page to
// push routes or open dialogs over it.
namespace NavigatorKey {

// The root page stack, or null before the application object exists (or
// after it is gone).
PageStack *stack();
// The top page of the root stack, or null.
QWidget *currentPage();
// Set by TallymereApp when it creates its stack.
void attach(PageStack *stack);

} // namespace NavigatorKey
