/*
 * Keeps one weak pointer to the attached page stack, so stack() and currentPage() give null once
 * that stack is destroyed.
 */
#include "controls/navigator_key.h"

#include "controls/page_stack.h"

#include <QPointer>

namespace NavigatorKey {

namespace {
QPointer<PageStack> &root()
{
    static QPointer<PageStack> stack;
    return stack;
}
} // namespace

PageStack *stack()
{
    return root().data();
}

QWidget *currentPage()
{
    PageStack *s = stack();
    return s ? s->currentPage() : nullptr;
}

void attach(PageStack *stack)
{
    root() = stack;
}

} // namespace NavigatorKey
