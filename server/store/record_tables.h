#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace srv {

enum class ColumnKind {
    Text,
    Integer,
    Real,
    Bool,   // stored as 0/1, answered as true/false
    Json,   // stored as JSON text, answered as the JSON value (lists, objects)
};

namespace ColumnFlag {
inline constexpr unsigned Push = 1;       // taken from a sync push record
inline constexpr unsigned Required = 2;   // a stored row must have a value
inline constexpr unsigned PullOnly = 0;   // answered, but never taken from a push
} // namespace ColumnFlag

struct ColumnSpec
{
    QString name;
    ColumnKind kind = ColumnKind::Text;
    unsigned flags = ColumnFlag::Push;
    // Schema version that added the column. Version 1 creates the columns of
    // version 1; a later version adds its columns with ALTER TABLE (see
    // migrations.cpp), so add a column here together with its migration.
    int since = 1;
    QByteArray jsonKey = '"' + name.toUtf8() + "\":";   // the member's token for JsonWriter::keyToken

    bool pushable() const { return flags & ColumnFlag::Push; }
    bool required() const { return flags & ColumnFlag::Required; }
};

// One of the user's record tables. Every row has the envelope columns id,
// user_id, is_active, created_at and updated_at besides its fields; the
// field names are the JSON keys of the records and the sync field names.
struct TableSpec
{
    QString name;
    std::vector<ColumnSpec> fields;

    int fieldIndex(const QString &name) const;
    // The same table with only the named fields (in that order), for reads
    // that need a few columns; the envelope columns stay.
    TableSpec withFields(const QStringList &names) const;
    const ColumnSpec *field(const QString &name) const;
    // "id, user_id, <fields...>, is_active, created_at, updated_at", each
    // column prefixed with `alias` + "." when an alias is given.
    QString selectList(const QString &alias = {}) const;
    // Index of the first envelope column after the fields in selectList().
    int envelopeOffset() const { return 2 + int(fields.size()); }
};

namespace RecordTables {

// The seven synchronised tables, in sync order.
const std::vector<TableSpec> &all();
// Nothing for a name that is not one of them.
const TableSpec *find(const QString &name);
const TableSpec &get(const QString &name);

inline const QString kPersons = QStringLiteral("persons");
inline const QString kPersonRelation = QStringLiteral("person_relation");
inline const QString kAccounts = QStringLiteral("accounts");
inline const QString kTransactionCategories = QStringLiteral("transaction_categories");
inline const QString kTransactions = QStringLiteral("transactions");
inline const QString kTasks = QStringLiteral("tasks");
inline const QString kBudgets = QStringLiteral("budgets");

} // namespace RecordTables

} // namespace srv
