#pragma once

// Thrown into a coroutine whose owner (a provider, a screen) was deleted
// while the coroutine waited: the coroutine stops there instead of touching
// freed memory. It is not a failure to report: startDetached drops it
// silently. Deliberately not a std::exception, so that handlers written for
// failures (`catch (const std::exception &)`) do not swallow it.
struct OwnerGone {
};
