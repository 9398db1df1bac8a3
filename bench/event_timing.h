#pragma once

// An application that times each event it delivers on the UI thread, so a
// benchmark that finds a long stall can also say what the thread was doing:
// the slowest top-level deliveries with their receiver's class and name and
// the event type. Nested deliveries (an event sent while another is being
// handled) count towards the outer one.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace bench {

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Delivery {
        double ms = 0;
        QString receiver;
        int type = 0;
        double startedSeconds = 0; // CLOCK_MONOTONIC, as `perf record -k mono` stamps samples
    };

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !m_timing)
            return nest(receiver, event);
        QElapsedTimer clock;
        clock.start();
        // Read before delivery: the event and its receiver may be gone after.
        Delivery delivery{0, describe(receiver), int(event->type()), monotonicSeconds()};
        const bool handled = nest(receiver, event);
        delivery.ms = clock.nsecsElapsed() / 1e6;
        note(std::move(delivery));
        return handled;
    }

    void startTiming() { m_timing = true; }
    void stopTiming() { m_timing = false; }

    // The slowest deliveries seen while timing, slowest first.
    const std::vector<Delivery> &slowest() const { return m_slowest; }

    void printSlowest(int count = 5) const
    {
        for (int i = 0; i < count && i < int(m_slowest.size()); ++i)
            std::printf("  %7.2f ms  event %d to %s (from %.6f s, monotonic)\n", m_slowest[std::size_t(i)].ms,
                        m_slowest[std::size_t(i)].type, qPrintable(m_slowest[std::size_t(i)].receiver),
                        m_slowest[std::size_t(i)].startedSeconds);
    }

private:
    static constexpr std::size_t kKept = 8;

    static double monotonicSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + now.tv_nsec / 1e9;
    }

    bool nest(QObject *receiver, QEvent *event)
    {
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        return handled;
    }

    static QString describe(QObject *receiver)
    {
        if (!receiver)
            return QStringLiteral("(none)");
        QString text = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            text += QLatin1String(" \"") + receiver->objectName() + QLatin1Char('"');
        return text;
    }

    void note(Delivery delivery)
    {
        if (m_slowest.size() == kKept && delivery.ms <= m_slowest.back().ms)
            return;
        m_slowest.push_back(std::move(delivery));
        std::sort(m_slowest.begin(), m_slowest.end(), [](const Delivery &a, const Delivery &b) { return a.ms > b.ms; });
        if (m_slowest.size() > kKept)
            m_slowest.pop_back();
    }

    int m_depth = 0;
    bool m_timing = false;
    std::vector<Delivery> m_slowest;
};

} // namespace bench
