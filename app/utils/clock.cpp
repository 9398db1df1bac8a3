/*
 * Supplies the current time, which a test can replace with a fixed one; a mutex guards the fixed
 * value, so threads can read it while it is being set.
 */
#include "utils/clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex &mutex()
{
    static QMutex m;
    return m;
}
// Use only while holding mutex(); the returned reference carries no lock of its own.
std::optional<QDateTime> &fixedNow()
{
    static std::optional<QDateTime> value;
    return value;
}
} // namespace

namespace Clock {

QDateTime now()
{
    {
        QMutexLocker lock(&mutex());
        if (fixedNow())
            return *fixedNow();
    }
    return QDateTime::currentDateTime();
}

void setNowForTesting(std::optional<QDateTime> fixed)
{
    QMutexLocker lock(&mutex());
    fixedNow() = std::move(fixed);
}

QString toLocalIsoString(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString nowLocalIso()
{
    return toLocalIsoString(now());
}

} // namespace Clock
