#include "controls/startup_trace.h"

#include <QByteArray>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace {

bool readEnabled()
{
    const QByteArray value = qgetenv("TALLYMERE_TRACE_STARTUP");
    return !value.isEmpty() && value != "0";
}

// Events already written or waiting for their paint; UI thread only.
std::set<std::string> &seen()
{
    static std::set<std::string> names;
    return names;
}

void write(const std::string &event)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    std::fprintf(stderr, "tallymere-trace %lld %s\n", micros, event.c_str());
    std::fflush(stderr);
}

// Waits for one paint of its widget, then queues the mark and goes.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *widget, std::string event)
        : QObject(widget)
        , m_event(std::move(event))
    {
        widget->installEventFilter(this);
        widget->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Behind the rest of this paint cycle (the frame's flush).
            QMetaObject::invokeMethod(
                    watched, [name = m_event] { write(name); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    std::string m_event;
};

} // namespace

namespace StartupTrace {

bool enabled()
{
    static const bool on = readEnabled();
    return on;
}

void mark(const char *event)
{
    if (!enabled() || !seen().insert(event).second)
        return;
    write(event);
}

void markAfterPaint(QWidget *widget, const char *event)
{
    if (!enabled() || !widget || !seen().insert(event).second)
        return;
    new PaintWatch(widget, event);
}

} // namespace StartupTrace
