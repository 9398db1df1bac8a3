/*
 * Keeps the recent failure times of each key in a queue, oldest first, and derives the waiting
 * time from the front entry. Checking and recording both prune first, under one mutex, so counts
 * cover only the current window. A caller asks blockedFor before checking a password, then reports
 * the outcome through recordFailure or reset.
 */
#include "auth/login_throttle.h"

#include "util/timestamp.h"

#include <QMutexLocker>

namespace srv {

void LoginThrottle::prune(std::deque<qint64> &failures, qint64 now)
{
    while (!failures.empty() && now - failures.front() > kWindowSeconds * 1000000)
        failures.pop_front();
}

int LoginThrottle::blockedFor(const QString &key)
{
    QMutexLocker lock(&_mutex);
    auto it = _failures.find(key);
    if (it == _failures.end())
        return 0;
    const qint64 now = Timestamp::nowMicros();
    prune(*it, now);
    if (int(it->size()) < kMaxFailures)
        return 0;
    // With the oldest failure 100 s old, 900 - 100 + 1 gives 801 s. The added second rounds up, so
    // a blocked key never gets 0.
    const qint64 waitMicros = kWindowSeconds * 1000000 - (now - it->front());
    return int(waitMicros / 1000000) + 1;
}

void LoginThrottle::recordFailure(const QString &key)
{
    QMutexLocker lock(&_mutex);
    auto &failures = _failures[key];
    const qint64 now = Timestamp::nowMicros();
    prune(failures, now);
    failures.push_back(now);
    if (_failures.size() > 100000) {
        // Forget stale entries so guessing many names cannot grow memory for ever.
        for (auto it = _failures.begin(); it != _failures.end();) {
            prune(*it, now);
            it = it->empty() ? _failures.erase(it) : std::next(it);
        }
    }
}

void LoginThrottle::reset(const QString &key)
{
    QMutexLocker lock(&_mutex);
    _failures.remove(key);
}

} // namespace srv
