#pragma once

// QCOMPARE for JSON values, printing them when they differ.

#include "models/json.h"

#include <QtCore/qfloat16.h> // complete before QTest's overloads meet Json's conversions
#include <QTest>

#include <cstring>

namespace QTest {

template<>
inline char *toString<Json>(const Json &value)
{
    const std::string text = dumpJson(value);
    char *out = new char[text.size() + 1];
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

inline bool qCompare(const Json &actual, const Json &expected, const char *actualText, const char *expectedText,
                     const char *file, int line)
{
    return compare_helper(
        actual == expected, "Compared values are not the same", [&] { return toString(actual); },
        [&] { return toString(expected); }, actualText, expectedText, file, line);
}

} // namespace QTest
