/*
 * Fixed lookup data for synchronisation: the table names in processing order and, for each name,
 * the ordered fields of a push. The two functions are tied only by the spelling of the names, so a
 * table added to the list also needs a branch in fieldsFor().
 */
#include "services/sync_tables.h"

const QStringList &SyncTables::tables()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Tables with person_id, account_id or category_id fields come after persons, accounts
    // and transaction_categories.
    static const QStringList names{
        QStringLiteral("persons"),      QStringLiteral("person_relation"),
        QStringLiteral("accounts"),     QStringLiteral("transaction_categories"),
        QStringLiteral("transactions"), QStringLiteral("tasks"),
        QStringLiteral("budgets"),
    };
    return names;
}

// Names are compared exactly, including case, so "Tasks" gets the empty list and no error.
QStringList SyncTables::fieldsFor(const QString &table)
{
    if (table == QLatin1String("persons"))
        return {"name",    "company",  "title",           "phone",         "email",
                "wechat",  "address",  "contacts",        "tags",          "notes",
                "category", "value_score", "last_contact_date", "introduced_by",
                "my_relation_type"};
    if (table == QLatin1String("person_relation"))
        return {"person_id",            "related_person_id", "relation_type", "relation_label",
                "relation_description", "is_directed",       "is_mutual",     "importance"};
    if (table == QLatin1String("accounts"))
        return {"name",           "account_type", "icon", "person_id", "initial_balance",
                "initial_date",   "sort_order"};
    if (table == QLatin1String("transaction_categories"))
        return {"parent_id", "name", "direction", "icon", "color", "sort_order"};
    if (table == QLatin1String("transactions"))
        return {"person_id", "person_ids",  "account_id", "target_account_id", "category_id",
                "direction", "type",        "amount",     "currency",          "description",
                "date",      "category",    "receipt_image", "tags"};
    // These are the same 22 keys that TaskService::_createBody writes; a key added there has to be
    // added here too to be among the pushed fields.
    if (table == QLatin1String("tasks"))
        return {"person_id",      "person_ids",         "title",               "description",
                "status",         "priority",           "importance",          "urgency",
                "budget_amount",  "start_date",         "end_date",            "start_time",
                "end_time",       "is_all_day",         "reminder",            "is_recurring",
                "recurrence_pattern", "recurrence_interval", "calendar_type", "lunar_month",
                "lunar_day",      "notes"};
    if (table == QLatin1String("budgets"))
        return {"name", "category", "amount", "period", "start_date", "end_date"};
    return {};
}
