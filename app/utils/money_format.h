#pragma once

#include <QString>

#include <optional>

// Display texts of amounts (yuan). No currency sign is added: screens write
// "¥" in front themselves where they show one.

// "#,##0.00": thousands separated by ",", exactly two decimals, "-" in front
// of a negative amount; none formats as 0 ("0.00"). An amount that rounds
// to zero shows no sign.
QString formatMoney(std::optional<double> amount);
// From 1,000,000 (absolute) upwards: the amount in units of 10,000 with two
// decimals and no separators, followed by "万" (1234567 -> "123.46万");
// below that, formatMoney with the sign kept in front.
QString formatMoneyCompact(double amount);
