#pragma once

// How many tasks started through startDetached (services/fire_and_forget.h)
// have not finished yet. Tests wait for it to reach 0 before they tear down
// what that work uses, and check it to know that an action started nothing.
int detachedRunning();
