#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class PreferencesStore;

// The relation types under which the user files persons ("朋友", "客户", ...):
// the built-in list and the user's own list kept in the preferences store,
// plus the colour and icon every screen gives a type.
class RelationTypes {
public:
    // Preference keys: the user's list, and the version of that list
    // (absent counts as 1; the current version is kSchemaVersion).
    static inline const QString kListKey = QStringLiteral("relation_types_list");
    static inline const QString kSchemaKey = QStringLiteral("relation_types_schema");
    static constexpr int kSchemaVersion = 2;

    // The built-in types in their fixed order (the default list).
    static const QStringList &builtIn();

    // Fills the in-memory list from the store and returns a copy: built-in
    // types the user kept (in built-in order), then the user's own ones (in
    // stored order). An absent or empty stored list gives the built-in list.
    // A list stored before version 2 gains "家人"; the version is then set
    // to 2 (the stored list itself stays as it is).
    static QStringList load(PreferencesStore &store);
    // Cleans `types` (trimmed, empty and repeated entries dropped); an empty
    // result means the built-in list. The result becomes the in-memory list
    // and is written to the store; returns whether the store accepted it.
    static bool save(PreferencesStore &store, const QStringList &types);
    // A copy of the in-memory list (the built-in list until load or save).
    static QStringList all();

    // Trims every entry and keeps the first occurrence of each non-empty one.
    static QStringList _clean(const QStringList &types);
    // h = (h * 31 + c) & 0x7FFFFFFF over the UTF-16 code units of `text`.
    static int _stableHash(QStringView text);

    // Tests only: back to the built-in list.
    static void resetForTesting();
};

// The colour of a relation type: `fallback` for none or an empty type, the
// table colour of a built-in type, 0xFF5C6BC0 for any other type.
QColor relationTypeColor(const std::optional<QString> &type, const QColor &fallback);
// The Material Icons name of a relation type: "contacts" for none or empty,
// the table icon of a built-in type, else the icon of the first keyword
// contained in the type, else one of 24 icons chosen by the type's hash.
QString relationTypeIcon(const std::optional<QString> &type);
