#pragma once

#include <QChar>
#include <QStringView>

#include <optional>

// Numbers as people type them in Chinese text: digits ("300", "12.5",
// "1,200"), Chinese numerals ("三百", "一百零五", "壹佰"), both mixed with
// multipliers ("1.5万", "3千", "2k", "10w") and the spoken short forms where a
// trailing digit counts one place below the unit before it ("两千五" = 2500,
// "三百五" = 350, "一万二" = 12000, "十五" = 15).
namespace logic {

// Whether `c` can be part of such a number (digits, '.', Chinese digits and
// units; k/w multipliers are only taken directly after a digit).
bool isNumberChar(QChar c);
// Chinese digit (零..九, 两, 〇, 壹..玖) value, or -1.
int chineseDigitValue(QChar c);
// 十/百/千 (拾/佰/仟) -> 10/100/1000, 万 -> 10^4, 亿 -> 10^8, else 0.
long long chineseUnitValue(QChar c);

// The value of a whole number text as above; none when it is not one.
std::optional<double> numberValue(QStringView text);

} // namespace logic
