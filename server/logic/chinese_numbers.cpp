/*
 * Turns a number typed in digits, Chinese numerals or a mix into its value in a single pass from
 * left to right. A pending number waits until a unit multiplies it into the current section, and 万
 * or 亿 closes that section into the total. What is still pending at the end is added last, scaled
 * when it is a spoken short form. A character that doesn't fit, even a space, makes the whole text
 * no number.
 */
#include "logic/chinese_numbers.h"

#include <QString>

namespace logic {

// Returns -1 for other characters because 0 is the value of 零; chineseUnitValue() can use 0, as no
// unit has that value.
int chineseDigitValue(QChar c)
{
    switch (c.unicode()) {
    case u'零': case u'〇': return 0;
    case u'一': case u'壹': return 1;
    case u'二': case u'两': case u'贰': return 2;
    case u'三': case u'叁': return 3;
    case u'四': case u'肆': return 4;
    case u'五': case u'伍': return 5;
    case u'六': case u'陆': return 6;
    case u'七': case u'柒': return 7;
    case u'八': case u'捌': return 8;
    case u'九': case u'玖': return 9;
    default: return -1;
    }
}

long long chineseUnitValue(QChar c)
{
    switch (c.unicode()) {
    case u'十': case u'拾': return 10;
    case u'百': case u'佰': return 100;
    case u'千': case u'仟': return 1000;
    case u'万': return 10000;
    case u'亿': return 100000000;
    default: return 0;
    }
}

bool isNumberChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'.' || chineseDigitValue(c) >= 0 || chineseUnitValue(c) > 0;
}

std::optional<double> numberValue(QStringView text)
{
    // Elements: a number (a digit run, or one Chinese digit) or a unit.
    double total = 0;        // completed 万/亿 sections
    // Example "三十五万": 十 makes the section 30, 五 is pending, and 万 takes both as 35, giving 350000.
    double section = 0;      // below the current 万
    double number = 0;
    bool hasNumber = false;
    bool numberIsSingleDigit = false;
    long long lastUnit = 0;  // the unit just before the pending number
    bool numberFollowsUnit = false;
    bool previousWasUnit = false;
    bool any = false;

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        const bool ascii = c >= u'0' && c <= u'9';
        if (ascii || c == u'.') {
            QString run;
            bool dot = false;
            while (i < n) {
                const QChar d = text[i];
                if (d >= u'0' && d <= u'9') {
                    run.append(d);
                } else if (d == u'.' && !dot && i + 1 < n && text[i + 1] >= u'0' && text[i + 1] <= u'9') {
                    dot = true;
                    run.append(d);
                } else if (d == u',' && !dot) {
                    // thousands separator: exactly three digits follow
                    int digits = 0;
                    // "1,200" passes as 1200. In "1,20" the run ends at the comma, which the main
                    // loop then rejects, so the result is none.
                    while (i + 1 + digits < n && text[i + 1 + digits] >= u'0' && text[i + 1 + digits] <= u'9')
                        ++digits;
                    if (digits != 3)
                        break;
                } else {
                    break;
                }
                ++i;
            }
            // Rejects ".5", a dot with no digit after it as in "12.", and digits right after
            // another number, as in "三5". A pending zero may be followed by digits.
            if (run.isEmpty() || run.startsWith(u'.') || (hasNumber && number != 0))
                return std::nullopt;
            number = run.toDouble();
            hasNumber = true;
            numberIsSingleDigit = run.size() == 1;
            numberFollowsUnit = previousWasUnit;
            previousWasUnit = false;
            any = true;
            continue;
        }
        const int digit = chineseDigitValue(c);
        if (digit >= 0) {
            if (hasNumber && number != 0)
                return std::nullopt;  // "一二" is not a number
            const bool zero = digit == 0;
            number = digit;
            hasNumber = true;
            numberIsSingleDigit = true;
            numberFollowsUnit = previousWasUnit && !zero;
            previousWasUnit = false;
            // Forgetting the unit keeps the digit after a zero at its face value, so "一百零五" is 105
            // and not 150.
            if (zero)
                lastUnit = 0;  // "一百零五": the five is not scaled
            any = true;
            ++i;
            continue;
        }
        long long unit = chineseUnitValue(c);
        // k and w need a number directly before them, so "2k" is 2000 while "一万k" is none.
        if (unit == 0 && !previousWasUnit && hasNumber && (c == u'k' || c == u'K'))
            unit = 1000;
        else if (unit == 0 && !previousWasUnit && hasNumber && (c == u'w' || c == u'W'))
            unit = 10000;
        if (unit == 0)
            return std::nullopt;
        if (unit >= 10000) {
            const double part = section + (hasNumber ? number : 0);
            // A bare 万 or 亿 has nothing to multiply.
            if (part == 0)
                return std::nullopt;
            total = (total + part) * double(unit);
            section = 0;
        } else {
            if (!hasNumber && unit != 10)
                return std::nullopt;  // "百" alone is not a number
            // 十 without a number before it counts as one ten, so "十五" starts from 10.
            section += (hasNumber ? number : 1) * double(unit);
        }
        hasNumber = false;
        number = 0;
        lastUnit = unit;
        previousWasUnit = true;
        any = true;
        ++i;
    }
    if (!any)
        return std::nullopt;
    if (hasNumber) {
        double value = number;
        // A single trailing digit counts in tenths of the unit before it: in "两千五" the 5 becomes 5
        // * 1000 / 10 = 500, giving 2500. With 十 the factor is 1. Longer runs keep their value, so
        // "三百50" is 350.
        if (numberFollowsUnit && numberIsSingleDigit && lastUnit >= 10)
            value *= double(lastUnit) / 10.0;
        section += value;
    }
    return total + section;
}

} // namespace logic
