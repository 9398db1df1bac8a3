/*
 * Reads loosely typed record values into Qt and standard types, and formats dates back into text.
 * field fetches a value or a null, and the typed readers turn it into a result, a fallback or
 * nothing, so callers can chain them without checking for missing keys. Most readers go through
 * textOf, which means a change there reaches enumerations, numbers, dates and ids alike.
 */
#include "logic/record_fields.h"

#include "http/json.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace logic {

const Json &field(const Json &record, const char *key)
{
    // One shared null stands in for missing keys, so a reference can be returned without a copy.
    // Otherwise the reference points into the record and is valid only as long as that element is.
    static const Json null;
    if (!record.is_object())
        return null;
    const auto it = record.find(key);
    return it == record.end() ? null : *it;
}

QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_number_integer())
        return QString::number(value.get<long long>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Whole values below 1e15 print without exponent or fraction, so an id stored as 5.0
        // becomes "5" and matches the integer 5. The limit also keeps the cast within range.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<long long>(d));
        return QString::number(d, 'g', 15);
    }
    // Booleans, nulls, lists and objects all read as empty, which callers treat as absent.
    return {};
}

QString enumOf(const Json &value)
{
    return textOf(value).trimmed().toLower();
}

bool boolOf(const Json &value, bool fallback)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string()) {
        const QString t = textOf(value).trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return false;
    }
    // Null, a missing key and unknown words such as "yes" end here.
    return fallback;
}

std::optional<double> numberOf(const Json &value)
{
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const double d = textOf(value).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

std::optional<int> intOf(const Json &value)
{
    const auto d = numberOf(value);
    // The 2e9 limit lies below the largest int, 2147483647, so the cast cannot overflow. "3.0"
    // gives 3, "3.5" none.
    if (!d || *d != std::floor(*d) || std::fabs(*d) > 2e9)
        return std::nullopt;
    return static_cast<int>(*d);
}

std::optional<QDate> dateOf(const Json &value)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[T ].*)?$"));
    const auto m = re.match(textOf(value));
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the shape; QDate rejects 2024-02-30. A time after the date is
    // ignored without any zone conversion, so the day is the one written.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

std::optional<QDateTime> timestampOf(const Json &value)
{
    QString text = textOf(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    // Qt reads at most milliseconds; cut longer fractions to three digits.
    static const QRegularExpression frac(QStringLiteral("(\\.\\d{3})\\d+"));
    text.replace(frac, QStringLiteral("\\1"));
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    // A text without zone designator parses as local time. Rebuilding it from the same date and
    // clock digits declares them UTC; a plain toUTC would shift them by the server's offset.
    if (t.timeSpec() == Qt::LocalTime)
        t = QDateTime(t.date(), t.time(), QTimeZone::utc());
    return t.toUTC();
}

std::optional<Json> objectOf(const Json &value)
{
    if (value.is_object())
        return value;
    if (value.is_string()) {
        Json parsed = srv::parseJson(value.get_ref<const std::string &>());
        if (parsed.is_object())
            return parsed;
    }
    return std::nullopt;
}

QStringList textListOf(const Json &value)
{
    Json list = value;
    if (value.is_string())
        list = srv::parseJson(value.get_ref<const std::string &>());
    QStringList out;
    if (!list.is_array())
        return out;
    for (const Json &element : list) {
        const QString t = textOf(element).trimmed();
        // Elements without a text form, such as null or nested objects, are dropped here together
        // with blank ones.
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

std::optional<QTime> timeOfDay(const Json &value)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*$"));
    const auto m = re.match(textOf(value));
    if (!m.hasMatch())
        return std::nullopt;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(),
                  m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    // "25:00" fits the pattern but is no valid time, so it gives none.
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

QStringList personIdsOf(const Json &record)
{
    QStringList ids = textListOf(field(record, "person_ids"));
    const QString main = textOf(field(record, "person_id")).trimmed();
    if (!main.isEmpty())
        ids.append(main);
    // removeDuplicates keeps the first occurrence, so a `person_id` already in the list does not
    // move. Numbers were turned into texts before, so 5 and "5" count as one id.
    ids.removeDuplicates();
    return ids;
}

bool isActive(const Json &record)
{
    return boolOf(field(record, "is_active"), true);
}

std::string dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::string utcTimestampText(const QDateTime &time)
{
    // QDateTime holds milliseconds, so the last three of the six digits are a literal 000: .123
    // becomes .123000Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'000Z'")).toStdString();
}

} // namespace logic
