/*
 * Exchanges a cleaned relation type list with the preferences store; loading and saving both end
 * in one setter that notifies only when the list differs.
 */
#include "providers/relation_types_provider.h"

#include "platform/platform.h"
#include "platform/preferences_store.h"
#include "utils/relation_types.h"

RelationTypesProvider::RelationTypesProvider(PreferencesStore *store, QObject *parent)
    : ProviderBase(parent)
    , m_store(store)
    , m_types(RelationTypes::builtIn())
{
}

PreferencesStore *RelationTypesProvider::store() const
{
    return m_store ? m_store : Platform::current().preferences;
}

void RelationTypesProvider::setTypes(QStringList types)
{
    // Order counts in this comparison, so the same types in another order still notify.
    if (types == m_types)
        return;
    m_types = std::move(types);
    notify();
}

QStringList RelationTypesProvider::load()
{
    PreferencesStore *prefs = store();
    const std::optional<QStringList> stored = prefs ? prefs->getStringList(kListKey) : std::nullopt;
    if (!stored || stored->isEmpty()) {
        setTypes(RelationTypes::builtIn());
        return m_types;
    }
    QStringList cleaned = RelationTypes::_clean(*stored);
    // `prefs` is not null here: without a store `stored` is empty and the method has returned
    // above.
    const qint64 schema = prefs->getInt(kSchemaKey).value_or(1);
    if (schema < kSchemaVersion) {
        const QString family = QStringLiteral("家人");
        if (!cleaned.contains(family))
            cleaned.append(family);
        prefs->setInt(kSchemaKey, kSchemaVersion);
    }
    setTypes(RelationTypes::ordered(cleaned));
    return m_types;
}

bool RelationTypesProvider::save(const QStringList &types)
{
    QStringList cleaned = RelationTypes::_clean(types);
    if (cleaned.isEmpty())
        cleaned = RelationTypes::builtIn();
    // Comes before the write, so the new list is in use even when there is no store or it refuses
    // the list.
    setTypes(cleaned);
    PreferencesStore *prefs = store();
    return prefs && prefs->setStringList(kListKey, cleaned);
}
