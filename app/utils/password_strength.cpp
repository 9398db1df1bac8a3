/*
 * Scans a password once for the kinds of characters it holds, turns that and its length into a
 * score, and maps scores to a label and a colour. Both mappings switch on 1 to 3, so they must
 * change together with the cap.
 */
#include "utils/password_strength.h"

#include <algorithm>

namespace {
// ASCII letters only: "é" or a Chinese character counts as other and earns that point.
bool isLatinLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

int passwordStrength(const QString &password)
{
    if (password.isEmpty())
        return 0;
    bool letter = false;
    bool digit = false;
    bool other = false;
    for (const QChar c : password) {
        if (isLatinLetter(c))
            letter = true;
        else if (isDigit(c))
            digit = true;
        else
            other = true;
    }
    int score = 0;
    if (password.size() >= 6)
        ++score;
    if (password.size() > 9)
        ++score;
    if (letter && digit)
        ++score;
    if (other)
        ++score;
    // "abcd12345!" earns all four points and is capped to 3, while "12345" earns none and scores 0
    // like an empty text.
    return std::min(score, 3);
}

QString passwordStrengthLabel(int score)
{
    switch (score) {
    case 1: return QStringLiteral("弱");
    case 2: return QStringLiteral("中");
    case 3: return QStringLiteral("强");
    default: return {};
    }
}

QColor passwordStrengthColor(int score)
{
    switch (score) {
    case 1: return QColor(0xE5, 0x39, 0x35);
    case 2: return QColor(0xFF, 0xB7, 0x4D);
    case 3: return QColor(0x6E, 0xCB, 0x62);
    default: return QColor(0xE0, 0xE0, 0xE0);
    }
}
