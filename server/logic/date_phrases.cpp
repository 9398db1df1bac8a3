/*
 * Finds the date expressions in a text and resolves them against a given today. The rules run one
 * after another over the whole text, and a match claims its characters, so a later rule can't read
 * a part of it again. The order of the rules is therefore part of the logic: fuller forms have to
 * come before the shorter ones they contain. A phrase is reported even when it names no real date,
 * with its position and no date. Phrases without a year, month or week lean to the past, since
 * bookkeeping mostly records what has already happened.
 */
#include "logic/date_phrases.h"

#include "logic/chinese_numbers.h"

#include <QRegularExpression>

#include <algorithm>

namespace logic {

namespace {

// Up to three digits or Chinese numerals, as in "12", "十二", "三十一".
const QString kSmallNumber = QStringLiteral("(\\d{1,2}|[一二两三四五六七八九十]{1,3})");

// Gives -1 for text such as "三一" that numberValue() refuses. QDate takes no such month or day, so
// the date then comes out as none.
int smallNumber(const QString &text)
{
    const auto v = numberValue(text);
    return v && *v == int(*v) ? int(*v) : -1;
}

int weekdayNumber(QChar c)
{
    switch (c.unicode()) {
    case u'一': case u'1': return 1;
    case u'二': case u'2': return 2;
    case u'三': case u'3': return 3;
    case u'四': case u'4': return 4;
    case u'五': case u'5': return 5;
    // 周末 is booked on the Saturday.
    case u'六': case u'6': case u'末': return 6;
    case u'日': case u'天': case u'7': return 7;
    default: return 0;
    }
}

std::optional<QDate> validDate(int y, int m, int d)
{
    const QDate date(y, m, d);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// The latest valid date with that month and day not after today (this year
// or the year before).
std::optional<QDate> monthDay(int month, int day, const QDate &today)
{
    // Going back four years lets 29 February find its leap year: on 2026-03-01 "2月29日" becomes
    // 2024-02-29. An ordinary day is settled by this year or the last: "12月25日" on 2025-03-10 is
    // 2024-12-25.
    for (int year = today.year(); year >= today.year() - 4; --year) {
        const QDate d(year, month, day);
        if (d.isValid() && d <= today)
            return d;
    }
    return std::nullopt;
}

std::optional<QDate> dayOfMonth(int day, const QDate &today)
{
    // Two months back are enough, because no two neighbouring months both lack a 29th, 30th or
    // 31st. On 2025-05-10 "31号" skips May as future and April as too short, and gives 2025-03-31.
    for (int back = 0; back <= 2; ++back) {
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-back);
        if (day <= first.daysInMonth()) {
            const QDate d(first.year(), first.month(), day);
            if (d <= today)
                return d;
        }
    }
    return std::nullopt;
}

struct Rule {
    QRegularExpression re;
    // A plain function pointer, so the lambdas below can't capture anything and get today as an
    // argument.
    std::optional<QDate> (*resolve)(const QRegularExpressionMatch &, const QDate &);
};

const std::vector<Rule> &rules()
{
    static const std::vector<Rule> all = [] {
        std::vector<Rule> r;
        // Has to come first: the month rule would otherwise take "3月5日" out of "2024年3月5日" and
        // choose the year itself.
        r.push_back({QRegularExpression(QStringLiteral(
                         "(\\d{4})\\s*[年\\-/.]\\s*(\\d{1,2})\\s*[月\\-/.]\\s*(\\d{1,2})\\s*[日号]?")),
                     [](const QRegularExpressionMatch &m, const QDate &) {
                         return validDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
                     }});
        // Comes before the bare day rule, which would read "上月5号" as the latest 5th.
        r.push_back({QRegularExpression(QStringLiteral("上个?月") + kSmallNumber + QStringLiteral("\\s*[日号]")),
                     [](const QRegularExpressionMatch &m, const QDate &today) {
                         // Steps back from the first of the month, as a 31st would be cut to the
                         // length of the shorter month. A day that last month lacks gives none.
                         const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
                         return validDate(first.year(), first.month(), smallNumber(m.captured(1)));
                     }});
        r.push_back({QRegularExpression(kSmallNumber + QStringLiteral("\\s*月\\s*") + kSmallNumber
                                        + QStringLiteral("\\s*[日号]?")),
                     [](const QRegularExpressionMatch &m, const QDate &today) {
                         return monthDay(smallNumber(m.captured(1)), smallNumber(m.captured(2)), today);
                     }});
        // These words are taken literally, so 明天 and 后天 give future dates, unlike a month and day
        // without a year.
        r.push_back({QRegularExpression(QStringLiteral("(大前天|前天|昨天|昨日|昨晚|昨早|今天|今日|今早|今晚|今儿|明天|明日|后天)")),
                     [](const QRegularExpressionMatch &m, const QDate &today) -> std::optional<QDate> {
                         const QString w = m.captured(1);
                         if (w == QStringLiteral("大前天"))
                             return today.addDays(-3);
                         if (w == QStringLiteral("前天"))
                             return today.addDays(-2);
                         if (w.startsWith(u'昨'))
                             return today.addDays(-1);
                         if (w.startsWith(u'明'))
                             return today.addDays(1);
                         if (w == QStringLiteral("后天"))
                             return today.addDays(2);
                         return today;
                     }});
        r.push_back({QRegularExpression(QStringLiteral("(上上|上|下|本|这)?个?(?:周|星期|礼拜)([一二三四五六日天末1-7])")),
                     [](const QRegularExpressionMatch &m, const QDate &today) -> std::optional<QDate> {
                         const int weekday = weekdayNumber(m.captured(2).at(0));
                         // Weeks begin on Monday, so on a Sunday this is six days ago.
                         const QDate monday = today.addDays(1 - today.dayOfWeek());
                         const QString which = m.captured(1);
                         int weeks = 0;
                         if (which == QStringLiteral("上上"))
                             weeks = -2;
                         else if (which == QStringLiteral("上"))
                             weeks = -1;
                         else if (which == QStringLiteral("下"))
                             weeks = 1;
                         QDate d = monday.addDays(weekday - 1 + 7 * weeks);
                         // Only a weekday without 上, 下, 本 or 这 moves back. On Wednesday 2025-03-12
                         // "周五" and "上周五" both give 2025-03-07, while "本周五" stays on 2025-03-14.
                         if (which.isEmpty() && d > today)
                             d = d.addDays(-7);
                         return d;
                     }});
        // The lookbehind keeps "123号" from being read as the 23rd, and the lookahead leaves out
        // names such as "3号线" or "2号楼".
        r.push_back({QRegularExpression(QStringLiteral("(?<![\\d.])(\\d{1,2})\\s*[日号](?![线楼门院床位])")),
                     [](const QRegularExpressionMatch &m, const QDate &today) {
                         return dayOfMonth(m.captured(1).toInt(), today);
                     }});
        return r;
    }();
    return all;
}

} // namespace

std::vector<DatePhrase> findDatePhrases(const QString &text, const QDate &today)
{
    std::vector<DatePhrase> found;
    // One flag for each character of `text`, in the same units as the match positions.
    std::vector<bool> taken(size_t(text.size()), false);
    for (const Rule &rule : rules()) {
        auto it = rule.re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            const qsizetype start = m.capturedStart(0);
            const qsizetype length = m.capturedLength(0);
            if (std::any_of(taken.begin() + start, taken.begin() + start + length, [](bool t) { return t; }))
                continue;
            // Claimed before the date is resolved, and kept if there is none: "2024年2月30日" stays
            // one phrase without a date, and the month rule can't try its "2月30日".
            std::fill(taken.begin() + start, taken.begin() + start + length, true);
            found.push_back({start, length, rule.resolve(m, today)});
        }
    }
    // The phrases were collected rule by rule, so text order has to be restored here.
    std::sort(found.begin(), found.end(),
              [](const DatePhrase &a, const DatePhrase &b) { return a.start < b.start; });
    return found;
}

} // namespace logic
