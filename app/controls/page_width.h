#pragma once

#include <QMargins>

class QLayout;
class QWidget;

// The width rules of UiConfig applied to a page, in one place. Every screen
// lays out its content in a layout on a host widget (the page itself, or the
// widget inside its scroll area) and hands both here instead of fixing its
// margins:
//
//   PageWidth::apply(page, form, {.top = 16, .bottom = 24});
//
// From then on, whenever the host changes width:
//  - the left and right margins are the window's padding (16 / 24 / 32),
//  - on a window wider than the content limit (720 / 960 / 1100) the content
//    is held to the limit and centred: the margins grow to take the rest,
//  - the host's font is the body size times the window's font scale (text
//    with a font of its own keeps it).
// Top and bottom margins are the page's own (its title bar, its buttons).
// Lists whose rows run to the edges pass padded = false: no padding, only
// the limit on a wide window. A page whose content reads best narrower (a
// menu, a text) gives its own `limit`: the content is held to the smaller of
// the two limits and centred at every window width.
namespace PageWidth {

struct Options {
    int top = 0;
    int bottom = 0;
    bool padded = true;
    int limit = 0; // the page's own content limit; 0: only the window's
};

void apply(QWidget *host, QLayout *layout, Options options = {});

// The left and right margin for content `hostWidth` wide in a window
// `windowWidth` wide (the rule apply() uses; for tests and painted pages).
int sideMargin(double windowWidth, int hostWidth, bool padded = true, int limit = 0);

} // namespace PageWidth
