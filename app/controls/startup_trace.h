#pragma once

class QWidget;

// Start-up timing for the start-up benchmark (bench/startup.py).
//
// When the environment variable TALLYMERE_TRACE_STARTUP is set (to anything
// but "" or "0"), each named moment is written once to standard error as
//
//     tallymere-trace <microseconds since the Unix epoch> <event>
//
// so a script that noted the time it started the process can tell how long
// the moment took. Without the variable every call is a cheap no-op; the
// program never writes these lines in normal use.
namespace StartupTrace {

bool enabled();

// Writes `event` now (first call with that name only).
void mark(const char *event);

// Writes `event` once the next paint of `widget` has been delivered and the
// frame it belongs to has gone out (the mark is queued behind that paint);
// asks for the paint. Later calls with the same event do nothing.
void markAfterPaint(QWidget *widget, const char *event);

} // namespace StartupTrace
