/*
 * Converts between lunar and solar dates through one ICU calendar object per thread, and derives
 * month lengths, leap months and anniversaries from the same conversion. A lunar date goes through
 * roundTrip, which sets the fields, and sameFields, which accepts the result only when ICU reads
 * back what was asked for. lunarToSolar checks ranges and month length before that, so its error
 * text can name the reason. The anniversary functions build on it, and lunarToSolarAnswer wraps it
 * for text input. The calendar keeps its fields between calls, so both roundTrip and solarToLunar
 * clear it first.
 */
#include "logic/lunar_calendar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace logic {

namespace {

// ICU numbers Chinese years from 2637 BCE: extended year = Gregorian + 2637.
constexpr int kExtendedYearOffset = 2637;
constexpr double kMsPerDay = 86400000.0;
// 1970-01-01 as a Julian day.
constexpr qint64 kEpochJulianDay = 2440588;

// Both calendars work in GMT and are read at noon, so a solar date and a
// point in time map one-to-one. ICU fixes the Chinese calendar's own
// astronomical zone (UTC+8) internally.
icu::Calendar &chineseCalendar()
{
    // An ICU calendar is changed by every set and get, so each thread owns one instead of sharing
    // it under a lock.
    thread_local std::unique_ptr<icu::Calendar> calendar = [] {
        UErrorCode status = U_ZERO_ERROR;
        // createInstance takes ownership of the zone, while getGMT returns ICU's shared object;
        // hence the clone.
        std::unique_ptr<icu::Calendar> c(icu::Calendar::createInstance(
            icu::TimeZone::getGMT()->clone(), icu::Locale("zh_CN@calendar=chinese"), status));
        // A calendar of another type would accept the same field calls and give wrong dates, so
        // the type is checked as well as the status.
        if (U_FAILURE(status) || !c || std::string_view(c->getType()) != "chinese")
            c.reset();
        return c;
    }();
    // The initializer runs once per thread and a failure is stored as null, so later calls on that
    // thread throw too, without a retry.
    if (!calendar)
        throw std::runtime_error("ICU Chinese calendar unavailable");
    return *calendar;
}

UDate noonOf(const QDate &date)
{
    // The half day moves midnight to noon: 1970-01-01 gives 0.5 days, or 43200000 ms.
    return (double(date.toJulianDay() - kEpochJulianDay) + 0.5) * kMsPerDay;
}

QDate dateOfMoment(UDate moment)
{
    return QDate::fromJulianDay(kEpochJulianDay + qint64(moment / kMsPerDay));
}

bool yearInRange(int year)
{
    return year >= kFirstLunarYear && year <= kLastLunarYear;
}

struct Fields {
    int year, month, day;
    bool leap;
};

// Sets the fields, lets ICU compute the moment and reads the fields back;
// ICU shifts some impossible dates silently, so the caller compares.
std::optional<std::pair<UDate, Fields>> roundTrip(int year, int month, bool leap, int day)
{
    icu::Calendar &c = chineseCalendar();
    c.clear();
    c.setLenient(false);
    c.set(UCAL_EXTENDED_YEAR, year + kExtendedYearOffset);
    // ICU counts months from 0, hence the -1 here and the +1 when reading back.
    c.set(UCAL_MONTH, month - 1);
    c.set(UCAL_IS_LEAP_MONTH, leap ? 1 : 0);
    c.set(UCAL_DATE, day);
    c.set(UCAL_HOUR_OF_DAY, 12);
    UErrorCode status = U_ZERO_ERROR;
    const UDate moment = c.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    Fields back{};
    back.year = c.get(UCAL_EXTENDED_YEAR, status) - kExtendedYearOffset;
    back.month = c.get(UCAL_MONTH, status) + 1;
    back.leap = c.get(UCAL_IS_LEAP_MONTH, status) != 0;
    back.day = c.get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return std::make_pair(moment, back);
}

bool sameFields(const Fields &f, int year, int month, bool leap, int day)
{
    return f.year == year && f.month == month && f.leap == leap && f.day == day;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = QStringLiteral("农历日期无效：") + text;
}

} // namespace

QString lunarMonthName(int month, bool leap)
{
    // Indexed by month - 1; the range check below must come before the lookup.
    static const char16_t *const names[] = {u"正", u"二", u"三", u"四", u"五", u"六",
                                            u"七", u"八", u"九", u"十", u"冬", u"腊"};
    if (month < 1 || month > 12)
        return QString::number(month) + QStringLiteral("月");
    return (leap ? QStringLiteral("闰") : QString()) + QString::fromUtf16(names[month - 1])
           + QStringLiteral("月");
}

int lunarMonthLength(int year, int month, bool isLeapMonth)
{
    if (!yearInRange(year) || month < 1 || month > 12)
        return 0;
    const auto first = roundTrip(year, month, isLeapMonth, 1);
    // Day 1 coming back unchanged proves that the month exists. For a leap month the year lacks,
    // the call fails or the fields differ, and the length is 0.
    if (!first || !sameFields(first->second, year, month, isLeapMonth, 1))
        return 0;
    // A lunar month has 29 or 30 days, so testing day 30 settles it. In lunar year 2024, month 12
    // has no day 30, so the answer is 29.
    const auto last = roundTrip(year, month, isLeapMonth, 30);
    return last && sameFields(last->second, year, month, isLeapMonth, 30) ? 30 : 29;
}

std::optional<int> leapMonthOf(int year)
{
    // Probes each month as a leap month, up to 12 conversions. A lunar year has at most one, so
    // the first hit is the answer; a year out of range gives length 0 throughout and thus none.
    for (int month = 1; month <= 12; ++month)
        if (lunarMonthLength(year, month, true) > 0)
            return month;
    return std::nullopt;
}

std::optional<QDate> lunarToSolar(const LunarDate &lunar, QString *error)
{
    if (!yearInRange(lunar.year)) {
        setError(error, QStringLiteral("年份须在%1到%2之间").arg(kFirstLunarYear).arg(kLastLunarYear));
        return std::nullopt;
    }
    if (lunar.month < 1 || lunar.month > 12) {
        setError(error, QStringLiteral("月份须在1到12之间"));
        return std::nullopt;
    }
    if (lunar.day < 1 || lunar.day > 30) {
        setError(error, QStringLiteral("日期须在1到30之间"));
        return std::nullopt;
    }
    const int length = lunarMonthLength(lunar.year, lunar.month, lunar.isLeapMonth);
    if (length == 0) {
        // Year and month are in range here and a regular month exists in each lunar year, so a
        // length of 0 points to a missing leap month; the name is therefore built with 闰 whatever
        // the flag says.
        setError(error, QStringLiteral("%1年没有%2").arg(lunar.year).arg(lunarMonthName(lunar.month, true)));
        return std::nullopt;
    }
    if (lunar.day > length) {
        setError(error, QStringLiteral("%1年农历%2只有%3天")
                            .arg(lunar.year)
                            .arg(lunarMonthName(lunar.month, lunar.isLeapMonth))
                            .arg(length));
        return std::nullopt;
    }
    const auto result = roundTrip(lunar.year, lunar.month, lunar.isLeapMonth, lunar.day);
    if (!result || !sameFields(result->second, lunar.year, lunar.month, lunar.isLeapMonth, lunar.day)) {
        setError(error, QStringLiteral("无法换算该日期"));
        return std::nullopt;
    }
    return dateOfMoment(result->first);
}

std::optional<LunarDate> solarToLunar(const QDate &solar)
{
    if (!solar.isValid())
        return std::nullopt;
    icu::Calendar &c = chineseCalendar();
    c.clear();
    UErrorCode status = U_ZERO_ERROR;
    c.setTime(noonOf(solar), status);
    LunarDate out;
    out.year = c.get(UCAL_EXTENDED_YEAR, status) - kExtendedYearOffset;
    out.month = c.get(UCAL_MONTH, status) + 1;
    out.isLeapMonth = c.get(UCAL_IS_LEAP_MONTH, status) != 0;
    out.day = c.get(UCAL_DATE, status);
    // The range applies to the lunar year, not the solar one: 1901-01-15 still belongs to lunar
    // year 1900 and gives none, while 2100-01-15 belongs to 2099 and converts. One status check
    // suffices because ICU calls leave an earlier failure in place.
    if (U_FAILURE(status) || !yearInRange(out.year))
        return std::nullopt;
    return out;
}

std::optional<QDate> lunarAnniversaryInYear(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > 30)
        return std::nullopt;
    const int length = lunarMonthLength(year, month, false);
    if (length == 0)
        return std::nullopt;
    // Day 30 of month 12 in lunar year 2024 becomes day 29, which is 2025-01-28. An unsupported
    // year has already left through the zero length.
    return lunarToSolar(LunarDate{year, month, std::min(day, length), false});
}

std::optional<QDate> nextLunarAnniversary(int month, int day, const QDate &from)
{
    if (!from.isValid())
        return std::nullopt;
    // The lunar year that contains `from` began in from.year() or the year
    // before; its anniversary may already have passed.
    for (int year = from.year() - 1; year <= from.year() + 1; ++year) {
        // Years are tried in ascending order, so the first hit is the earliest. For month 12, day
        // 8 and `from` 2025-01-05, lunar year 2024 already gives 2025-01-07; from 2025-01-10 that
        // has passed and lunar year 2025 supplies the date. A year without a result is skipped,
        // not treated as the end.
        const auto date = lunarAnniversaryInYear(year, month, day);
        if (date && *date >= from)
            return date;
    }
    return std::nullopt;
}

LunarAnswer lunarToSolarAnswer(const QString &year, const QString &month, const QString &day,
                               const QString &leap)
{
    LunarAnswer answer;
    bool okYear = false, okMonth = false, okDay = false;
    const int y = year.trimmed().toInt(&okYear);
    const int m = month.trimmed().toInt(&okMonth);
    const int d = day.trimmed().toInt(&okDay);
    if (!okYear || !okMonth || !okDay) {
        answer.error = QStringLiteral("农历日期无效：年、月、日须为整数");
        return answer;
    }
    const QString l = leap.trimmed().toLower();
    // Any other text, including an unknown word, selects the regular month and is not an error.
    const bool isLeap = l == QLatin1String("1") || l == QLatin1String("true");
    const auto solar = lunarToSolar(LunarDate{y, m, d, isLeap}, &answer.error);
    if (!solar)
        return answer;
    answer.error.clear();
    answer.body = Json{{"solar_date", dateText(*solar)}, {"year", y}, {"month", m}, {"day", d},
                       {"is_leap_month", isLeap}};
    return answer;
}

} // namespace logic
