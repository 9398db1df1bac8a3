#pragma once

#include <QColor>
#include <QString>

// Stable avatar colour and one-character avatar text of a person.

// The palette entry at (hash of the trimmed name) mod 8, the hash being
// RelationTypes::_stableHash; 0xFF5C6BC0 for a blank name.
QColor avatarColorFor(const QString &name);
// The first character (a whole code point) of the trimmed name, unchanged;
// "?" for a blank name.
QString initialsOf(const QString &name);
