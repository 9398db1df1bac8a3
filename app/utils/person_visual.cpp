/*
 * Derives a person's avatar colour and letter from the trimmed name alone, so nothing has to be
 * stored and equal names look alike.
 */
#include "utils/person_visual.h"

#include "utils/relation_types.h"

namespace {
const QRgb kAvatarPalette[8] = {
    0xFF5C6BC0, 0xFF26A69A, 0xFFEC407A, 0xFFFFA726,
    0xFF66BB6A, 0xFF29B6F6, 0xFFAB47BC, 0xFF8D6E63,
};
constexpr QRgb kBlankAvatarColor = 0xFF5C6BC0;
} // namespace

QColor avatarColorFor(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QColor::fromRgba(kBlankAvatarColor);
    // _stableHash is never negative, so the remainder is a valid index from 0 to 7. "AB" hashes to
    // 2081 and takes entry 1.
    return QColor::fromRgba(kAvatarPalette[RelationTypes::_stableHash(trimmed) % 8]);
}

QString initialsOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // An emoji may take two UTF-16 units; cutting after one would leave half a character.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1
                               && trimmed.at(1).isLowSurrogate()
                           ? 2
                           : 1;
    return trimmed.left(length);
}
