/*
 * Reads loosely typed JSON fields into Qt values, lower-cases enumeration fields, and parses and
 * writes JSON text. jsonTextForm is the hub: the readers first settle null and the kinds they take
 * natively, then return or parse the text form of the rest. Lists and objects get that form from
 * dumpJson, which tries a direct writer for simple lists before the library's own. Failed reads
 * come back as a fallback, an empty list or none.
 */
#include "models/json.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// 12.5 gives "12.5"; whole reals from 1e21 up take the shortest form, with an exponent, instead of
// a long run of digits.
QString doubleTextForm(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole reals keep a ".0" so that 3.0 reads differently from the integer 3.
    if (v == std::floor(v) && std::fabs(v) < 1e21)
        return QString::number(v, 'f', 0) + QStringLiteral(".0");
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> parseDecimal(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok)
        return v;
    // These spellings include the ones doubleTextForm writes, so its special values can be read
    // back.
    if (t == QLatin1String("NaN"))
        return std::nan("");
    if (t == QLatin1String("Infinity") || t == QLatin1String("+Infinity"))
        return HUGE_VAL;
    if (t == QLatin1String("-Infinity"))
        return -HUGE_VAL;
    return std::nullopt;
}

// "category" is not among them: the category of a person, a transaction or
// a budget is free text, and lower-casing it would push a changed value back.
const char *const kEnumKeys[] = {"status", "priority", "importance", "direction",
                                 "type", "period", "recurrence_pattern"};

} // namespace

QString jsonTextForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    // The parser stores non-negative integers as unsigned; those above the signed 64-bit range
    // keep their digits only through this case.
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return doubleTextForm(value.get<double>());
    default:
        return QString::fromStdString(dumpJson(value));
    }
}

QString jStr(const Json &value, const QString &fallback)
{
    if (value.is_null())
        return fallback;
    return jsonTextForm(value);
}

std::optional<QString> jStrOrNull(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    QString text = jsonTextForm(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool jBool(const Json &value, bool fallback)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_null())
        return fallback;
    // Only exact texts count: "TRUE" or "no" ends at the fallback, so JsonModel::isActive(), whose
    // fallback is true, reads "no" as active.
    const QString text = jsonTextForm(value);
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

double jDouble(const Json &value)
{
    return jDoubleOrNull(value).value_or(0.0);
}

std::optional<double> jDoubleOrNull(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_number())
        return value.get<double>();
    return parseDecimal(jsonTextForm(value));
}

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    // date [T or blank time [fraction]] [Z or offset]; the separators of the
    // time and the offset may be left out, as ISO-8601 allows.
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    // For "20240305" the year group first grabs "202403", then backs off to "2024" so that month
    // and day get two digits each. A date alone cannot carry a zone, because the zone group sits
    // inside the time group.
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern only checks digit counts; QDate refuses 2024-02-30, and QTime below refuses hour
    // 24.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    int msec = 0;
    // Padding and cutting leave three digits: "5" becomes "500", and "123456" becomes "123",
    // truncated rather than rounded.
    if (!m.captured(7).isEmpty())
        msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSeconds = 0;
    // Group 9 is the sign; it is empty for Z, which leaves the offset at 0.
    if (!m.captured(9).isEmpty()) {
        const int oh = m.captured(10).toInt();
        const int om = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime utc(date, time, Qt::UTC);
    // The offset says how far the written time is ahead of UTC, hence the minus: 08:30+08:00 has
    // offset 28800 and gives 00:30 UTC.
    return utc.addSecs(-offsetSeconds);
}

std::optional<QDateTime> jDate(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    // Numbers go through their text form as well, so the integer 20240305 reads as 5 March 2024.
    return parseIsoDateTime(jsonTextForm(value));
}

QStringList jStrList(const Json &value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    out.reserve(int(value.size()));
    for (const Json &element : value) {
        QString text = jsonTextForm(element);
        if (!text.isEmpty())
            out.append(std::move(text));
    }
    return out;
}

void normalizeEnumFieldsInPlace(Json &map)
{
    if (!map.is_object())
        return;
    // The enum parsers compare exactly, so without this step "Completed" would read as pending.
    // Only texts under top-level keys are touched.
    for (const char *key : kEnumKeys) {
        auto it = map.find(key);
        if (it == map.end() || !it->is_string())
            continue;
        std::string &text = it->get_ref<std::string &>();
        // Pure ASCII is lowered byte by byte in place. Other text goes through QString, since a
        // UTF-8 character may span several bytes and cannot be lowered one byte at a time.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
        if (ascii)
            std::transform(text.begin(), text.end(), text.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
        else
            text = QString::fromStdString(text).toLower().toStdString();
    }
}

Json normalizeEnumFields(const Json &map)
{
    Json out = map;
    normalizeEnumFieldsInPlace(out);
    return out;
}

QString enumToValue(const Json &value, const QString &fallback)
{
    if (value.is_null())
        return fallback;
    const QString text = jsonTextForm(value).toLower();
    return text.isEmpty() ? fallback : text;
}

QString fieldAsString(const Json &value, const QString &fallback)
{
    if (value.is_null())
        return fallback;
    if (value.is_array()) {
        // The list ["a", "", null] gives "a, null": jStrList drops empty texts but not nulls.
        const QStringList parts = jStrList(value);
        return parts.isEmpty() ? fallback : parts.join(QStringLiteral(", "));
    }
    const QString text = jsonTextForm(value);
    return text.isEmpty() ? fallback : text;
}

namespace {

// True when `text` can be written between quotes as it is: valid UTF-8 with
// no quote, backslash or control character.
bool isPlainText(const std::string &text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\' || c == 0x7f)
                return false;
            ++p;
            continue;
        }
        int extra;
        unsigned int code;
        if ((c & 0xE0) == 0xC0) { extra = 1; code = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; code = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; code = c & 0x07; }
        else return false;
        // The lead byte and its followers need extra + 1 bytes. With two bytes left and extra 2
        // the character is cut short, and reading p[2] would pass the end.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each follower adds six bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
            code = (code << 6) | (p[i] & 0x3F);
        }
        static const unsigned int kMin[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values
        // past the Unicode range and UTF-16 surrogates.
        if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

// The compact text of a list of plain texts and integers (the usual tags and
// ids), written directly; none for anything else.
std::optional<std::string> dumpSimpleList(const Json &value)
{
    std::string out;
    out.reserve(2 + value.size() * 12);
    out += '[';
    bool first = true;
    for (const Json &element : value) {
        if (!first)
            out += ',';
        first = false;
        if (element.is_string()) {
            const std::string &text = element.get_ref<const std::string &>();
            // One text that needs escaping or repair gives up the whole list, and dumpJson starts
            // again with the general writer.
            if (!isPlainText(text))
                return std::nullopt;
            out += '"';
            out += text;
            out += '"';
        } else if (element.is_number_integer()) {
            out += std::to_string(element.get<std::int64_t>());
        } else {
            return std::nullopt;
        }
    }
    out += ']';
    return out;
}

} // namespace

std::string dumpJson(const Json &value, int indent)
{
    if (indent < 0 && value.is_array()) {
        if (std::optional<std::string> fast = dumpSimpleList(value))
            return std::move(*fast);
    }
    // The replace handler substitutes U+FFFD for invalid bytes; the default handler would throw.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parseJson(const std::string &text)
{
    // With exceptions off, a syntax error yields a discarded value. The text "null" is valid JSON
    // and gives a null Json, not none.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}
