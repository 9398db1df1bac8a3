#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The relation types under which the user files persons ("朋友", "客户", ...):
// the built-in list, the rules for cleaning and ordering a list, and the
// colour and icon every screen gives a type. The user's list is state:
// providers/relation_types_provider.h.
class RelationTypes {
public:
    // The built-in types in their fixed order (the default list).
    static const QStringList &builtIn();

    // Built-in types contained in `cleaned` (in built-in order), then the
    // others (in their order).
    static QStringList ordered(const QStringList &cleaned);

    // Trims every entry and keeps the first occurrence of each non-empty one.
    static QStringList _clean(const QStringList &types);
    // h = (h * 31 + c) & 0x7FFFFFFF over the UTF-16 code units of `text`.
    static int _stableHash(QStringView text);
};

// The colour of a relation type: `fallback` for none or an empty type, the
// table colour of a built-in type, 0xFF5C6BC0 for any other type.
QColor relationTypeColor(const std::optional<QString> &type, const QColor &fallback);
// The Material Icons name of a relation type: "contacts" for none or empty,
// the table icon of a built-in type, else the icon of the first keyword
// contained in the type, else one of 24 icons chosen by the type's hash.
QString relationTypeIcon(const std::optional<QString> &type);
