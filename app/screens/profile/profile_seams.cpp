/*
 * Keeps one process-wide set of openers, built on first use and shared by callers.
 */
#include "screens/profile/profile_seams.h"

namespace ProfileSeams {

Openers &openers()
{
    static Openers seams;
    return seams;
}

} // namespace ProfileSeams
