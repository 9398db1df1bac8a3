#pragma once

class QKeyEvent;

// Keyboard use of a row of destinations (the navigation rail, the bottom
// tab bar): the arrows of `orientation` move the focus mark (wrapping),
// Home and End jump to the first and last, Enter, Return and Space choose
// the marked destination.
namespace DestinationKeys {

enum class Orientation { Horizontal, Vertical };

struct Result {
    bool handled = false;
    int focus = -1;      // the focus mark after the key
    bool choose = false; // the marked destination is chosen
};

Result handle(const QKeyEvent &event, Orientation orientation, int focus, int count);

} // namespace DestinationKeys
