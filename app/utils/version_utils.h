#pragma once

#include <QString>

// Versions are dotted numbers ("0.6.8"); build metadata after "+" and a
// pre-release tag after "-" are ignored when comparing.

// −1, 0 or 1 as `a` is older than, equal to or newer than `b`.
// Each side: the text before the first "+", then before the first "-",
// trimmed and split at "."; each part keeps only its decimal digits (an
// empty part counts 0); missing positions count 0. So 1.2 == 1.2.0,
// 1.2.3-beta+7 == 1.2.3, 1.10 > 1.9 and 1.2a == 1.2. Parts of any length are
// compared exactly (no integer overflow).
int compareVersions(const QString &a, const QString &b);

// The running build's version (TALLYMERE_VERSION, "0.6.8").
QString ownVersion();
