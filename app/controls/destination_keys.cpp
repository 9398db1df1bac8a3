/*
 * Maps a key press to a new focus mark without keeping state: the caller passes in the current
 * mark and applies the returned one. Unhandled keys return the mark unchanged.
 */
#include "controls/destination_keys.h"

#include <QKeyEvent>

namespace DestinationKeys {

Result handle(const QKeyEvent &event, Orientation orientation, int focus, int count)
{
    Result r;
    r.focus = focus;
    // Also keeps the modulo below from dividing by zero.
    if (count <= 0)
        return r;
    const bool vertical = orientation == Orientation::Vertical;
    const int back = vertical ? Qt::Key_Up : Qt::Key_Left;
    const int forward = vertical ? Qt::Key_Down : Qt::Key_Right;
    const int key = event.key();
    // A negative mark counts as the first destination, so forward from -1 goes to 1.
    const int from = focus < 0 ? 0 : focus;
    if (key == back) {
        // Adding `count` keeps the operand from going negative: from 0 of 4, (0 - 1 + 4) % 4 gives
        // 3.
        r.focus = (from - 1 + count) % count;
        r.handled = true;
    } else if (key == forward) {
        r.focus = (from + 1) % count;
        r.handled = true;
    } else if (key == Qt::Key_Home) {
        r.focus = 0;
        r.handled = true;
    } else if (key == Qt::Key_End) {
        r.focus = count - 1;
        r.handled = true;
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        r.focus = from;
        r.choose = true;
        r.handled = true;
    }
    return r;
}

} // namespace DestinationKeys
