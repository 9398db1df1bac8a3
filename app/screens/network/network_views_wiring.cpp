/*
 * Sets three callbacks on the context's network views; each looks up the page stack of the calling
 * widget, pushes a new screen with its route, and does nothing where there is no stack.
 */
#include "screens/network/network_views_wiring.h"

#include "context/app_context.h"
#include "controls/page_stack.h"
#include "screens/network/my_network_mind_map_screen.h"
#include "screens/network/person_graph_screen.h"
#include "screens/network/person_path_screen.h"

void installNetworkViews(AppContext &context)
{
    // The callbacks keep this pointer after the function has returned, so the context must outlive
    // them.
    AppContext *ctx = &context;
    NetworkViews &views = context.networkViews();
    views.openGraph = [ctx](QWidget *from, const QString &personId, const QString &name) {
        if (PageStack *stack = PageStack::of(from))
            stack->push(new PersonGraphScreen(*ctx, personId, name), QStringLiteral("/person/graph"));
    };
    views.openPath = [ctx](QWidget *from, const QString &personId, const QString &name) {
        if (PageStack *stack = PageStack::of(from))
            stack->push(new PersonPathScreen(*ctx, personId, name), QStringLiteral("/person/path"));
    };
    views.openMindMap = [ctx](QWidget *from) {
        if (PageStack *stack = PageStack::of(from))
            stack->push(new MyNetworkMindMapScreen(*ctx), QStringLiteral("/network/map"));
    };
}
