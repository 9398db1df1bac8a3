/*
 * Turns microsecond counts since the Unix epoch into fixed-width UTC text and back. now() feeds
 * nowMicros() into format(), and parse() tries the exact layout that format() writes before it
 * hands other text to Qt's ISO reader. The functions share no state.
 */
#include "util/timestamp.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace srv::Timestamp {

qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString format(qint64 micros)
{
    qint64 seconds = micros / 1000000;
    qint64 fraction = micros % 1000000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 gives seconds 0 and
    // fraction -1, which become -1 and 999999, printed as 1969-12-31T23:59:59.999999Z.
    if (fraction < 0) {
        fraction += 1000000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, static_cast<long long>(fraction));
    return QString::fromLatin1(buffer);
}

QString now()
{
    return format(nowMicros());
}

namespace {

// Does no bounds check, so the caller must have tested the length. Signs, spaces and non-ASCII
// digits are refused.
bool digits(const QString &text, int from, int count, int &out)
{
    out = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return false;
        out = out * 10 + (c.unicode() - u'0');
    }
    return true;
}

std::optional<qint64> parseFixed(const QString &text)
{
    // The size test comes first so that the at() calls stay in range.
    if (text.size() != 27 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u'T'
        || text.at(13) != u':' || text.at(16) != u':' || text.at(19) != u'.' || text.at(26) != u'Z')
        return std::nullopt;
    int y, mo, d, h, mi, s, us;
    if (!digits(text, 0, 4, y) || !digits(text, 5, 2, mo) || !digits(text, 8, 2, d)
        || !digits(text, 11, 2, h) || !digits(text, 14, 2, mi) || !digits(text, 17, 2, s)
        || !digits(text, 20, 6, us))
        return std::nullopt;
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime dt(date, time, Qt::UTC);
    return dt.toSecsSinceEpoch() * 1000000 + us;
}

} // namespace

std::optional<qint64> parse(const QString &text)
{
    if (auto fixed = parseFixed(text))
        return fixed;
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    // Text without a zone is read as local time. Changing the spec keeps the clock reading: 08:30
    // becomes 08:30 UTC and is not shifted.
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeSpec(Qt::UTC);
    return dt.toMSecsSinceEpoch() * 1000;
}

} // namespace srv::Timestamp
