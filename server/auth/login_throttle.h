#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <deque>

namespace srv {

// Slows password guessing: after 10 failed logins for one key (a name and
// the client address) within 15 minutes, further attempts for that key are
// refused until the oldest failure leaves the window. Kept in memory, per
// server process.
class LoginThrottle
{
public:
    static constexpr int kMaxFailures = 10;
    static constexpr qint64 kWindowSeconds = 15 * 60;

    // Seconds to wait (0 = may try now).
    int blockedFor(const QString &key);
    void recordFailure(const QString &key);
    void reset(const QString &key);

private:
    void prune(std::deque<qint64> &failures, qint64 now);
    QMutex _mutex;
    QHash<QString, std::deque<qint64>> _failures;
};

} // namespace srv
