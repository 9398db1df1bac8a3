#pragma once

class AppContext;

// Sets the openers of the network views on `context` (the relationship
// graph, the path between two persons, the network map): each pushes its
// screen on the page stack of the widget it is called from. Called where
// the program's screens are wired (TallymereApp) and by tests that open
// the views through the people screens.
void installNetworkViews(AppContext &context);
