/*
 * Compares dotted version texts without converting them to integers. versionParts reduces each
 * text to digit strings, and compareVersions walks both lists in step until compareNumbers finds
 * the first difference.
 */
#include "utils/version_utils.h"

#include <QStringList>

#include <algorithm>

namespace {

// The digits of each dotted part, without leading zeros ("" is 0).
QStringList versionParts(const QString &version)
{
    QString text = version.section(QLatin1Char('+'), 0, 0);
    text = text.section(QLatin1Char('-'), 0, 0).trimmed();
    QStringList parts;
    for (const QString &raw : text.split(QLatin1Char('.'))) {
        QString digits;
        for (QChar c : raw) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits.append(c);
        }
        int firstSignificant = 0;
        while (firstSignificant < digits.size() && digits.at(firstSignificant) == QLatin1Char('0'))
            ++firstSignificant;
        // A part of zeros or without digits becomes empty, so "0", "00" and a missing position all
        // compare equal.
        parts.append(digits.mid(firstSignificant));
    }
    return parts;
}

// Compares two digit strings without leading zeros as whole numbers.
int compareNumbers(const QString &a, const QString &b)
{
    // Without leading zeros the longer number is the larger: "10" beats "9", which plain text
    // order would reverse.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // At equal length, text order is also numeric order.
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = versionParts(a);
    const QStringList right = versionParts(b);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const QString x = i < left.size() ? left.at(i) : QString();
        const QString y = i < right.size() ? right.at(i) : QString();
        if (const int order = compareNumbers(x, y); order != 0)
            return order;
    }
    return 0;
}

QString ownVersion()
{
    return QStringLiteral(TALLYMERE_VERSION);
}
