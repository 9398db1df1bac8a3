#pragma once

#include "providers/provider_base.h"

#include <QString>
#include <QStringList>

class PreferencesStore;

// The relation types under which the user files persons ("朋友", "客户", ...)
// as observable state: the built-in list until load(), then the user's own
// list kept in the preferences store. changed() follows every change of the
// list, so views regroup on it rather than comparing lists on every
// notification of other state. The colours and icons of the types are
// utils/relation_types.h.
class RelationTypesProvider : public ProviderBase {
    Q_OBJECT

public:
    // Preference keys: the user's list, and the version of that list
    // (absent counts as 1; the current version is kSchemaVersion).
    static inline const QString kListKey = QStringLiteral("relation_types_list");
    static inline const QString kSchemaKey = QStringLiteral("relation_types_schema");
    static constexpr int kSchemaVersion = 2;

    // Over `store` (the platform's preferences, looked up at each use, when
    // null).
    explicit RelationTypesProvider(PreferencesStore *store = nullptr, QObject *parent = nullptr);

    // The current list (the built-in list until load or save).
    const QStringList &types() const { return m_types; }

    // Fills the list from the store and returns it: built-in types the user
    // kept (in built-in order), then the user's own ones (in stored order).
    // An absent or empty stored list (or no store) gives the built-in list.
    // A list stored before version 2 gains "家人"; the version is then set
    // to 2 (the stored list itself stays as it is).
    QStringList load();
    // Cleans `types` (trimmed, empty and repeated entries dropped); an empty
    // result means the built-in list. The result becomes the list and is
    // written to the store; returns whether the store accepted it.
    bool save(const QStringList &types);

private:
    PreferencesStore *store() const;
    void setTypes(QStringList types);

    PreferencesStore *m_store;
    QStringList m_types;
};
