#pragma once

class QLayout;

// Empties `layout` for a rebuild: its widgets are hidden at once and deleted
// later (a button may be emptying the layout from its own click), nested
// layouts are emptied and deleted.
void clearLayout(QLayout *layout);
