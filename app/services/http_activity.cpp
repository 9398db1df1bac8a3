/*
 * Keeps one shared reporter on the heap, so no exit-time destructor runs.
 */
#include "services/http_activity.h"

HttpActivity &HttpActivity::instance()
{
    static HttpActivity *activity = new HttpActivity;
    return *activity;
}
