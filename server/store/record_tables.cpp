/*
 * Defines the columns of the synchronised record tables and turns a table's layout into SQL column
 * lists. build() describes the tables, all() runs it once and keeps the result, and find() and
 * get() hand out pointers and references into that list. Field order carries meaning: selectList()
 * puts the fields between the envelope columns in this order, and RecordCodec and RecordStore
 * match values to columns by the same index. A field's name is both its SQL column and its JSON
 * key, so renaming one here changes both.
 */
#include "store/record_tables.h"

#include <stdexcept>

namespace srv {

// Compares names exactly, including letter case. The index counts fields alone; in a row read with
// selectList() the same field sits two columns further on.
int TableSpec::fieldIndex(const QString &name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name)
            return int(i);
    }
    return -1;
}

// The pointer leads into this table's own vector, so it must not outlive the TableSpec or a change
// to its fields.
const ColumnSpec *TableSpec::field(const QString &name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : &fields[std::size_t(i)];
}

// Copies the chosen columns under the same table name, so SQL built from the result still reads
// the same table and envelopeOffset() shrinks with it: two names give 4. RecordStore keeps a
// reference to its table, so a spec made here has to outlive a store built on it.
TableSpec TableSpec::withFields(const QStringList &names) const
{
    TableSpec out{name, {}};
    for (const QString &n : names) {
        const ColumnSpec *column = field(n);
        // An unknown name is treated as a programming error and throws, because leaving the column
        // out would shift the positions the caller expects.
        if (!column)
            throw std::logic_error("no such column: " + n.toStdString());
        out.fields.push_back(*column);
    }
    return out;
}

// For a table reduced to the field name and the alias p this gives "p.id, p.user_id, p.name,
// p.is_active, p.created_at, p.updated_at". Here is_active has index 3, which is envelopeOffset()
// for one field. Changing the order means changing the positions in RecordCodec as well.
QString TableSpec::selectList(const QString &alias) const
{
    const QString prefix = alias.isEmpty() ? QString() : alias + u'.';
    QStringList columns;
    columns << prefix + QStringLiteral("id") << prefix + QStringLiteral("user_id");
    for (const ColumnSpec &column : fields)
        columns << prefix + column.name;
    columns << prefix + QStringLiteral("is_active") << prefix + QStringLiteral("created_at")
            << prefix + QStringLiteral("updated_at");
    return columns.join(QStringLiteral(", "));
}

namespace {

using K = ColumnKind;
constexpr unsigned P = ColumnFlag::Push;
// Sets both bits, 1 | 2 = 3: checkRequired() refuses a null in such a column, so a push must be
// able to supply it.
constexpr unsigned R = ColumnFlag::Push | ColumnFlag::Required;

// Each entry gives name, kind and flags; the other members of ColumnSpec take their defaults.
// `since` is thus 1, and jsonKey is derived from the name, so the name column gets the token
// "name": with quotes and colon.
std::vector<TableSpec> build()
{
    std::vector<TableSpec> tables;
    // Field order = the push field order of the program's sync.
    tables.push_back({RecordTables::kPersons,
                      {{"name", K::Text, R},
                       {"company", K::Text, P},
                       {"title", K::Text, P},
                       {"phone", K::Text, P},
                       {"email", K::Text, P},
                       {"wechat", K::Text, P},
                       {"address", K::Text, P},
                       {"contacts", K::Json, P},
                       {"tags", K::Json, P},
                       {"notes", K::Text, P},
                       {"category", K::Text, P},
                       {"value_score", K::Integer, P},
                       {"last_contact_date", K::Text, P},
                       {"introduced_by", K::Text, P},
                       {"my_relation_type", K::Text, P}}});
    // Both ends and the type are required, so a relation cannot be stored with one person missing.
    // The two Bool columns are bound as 0 or 1.
    tables.push_back({RecordTables::kPersonRelation,
                      {{"person_id", K::Text, R},
                       {"related_person_id", K::Text, R},
                       {"relation_type", K::Text, R},
                       {"relation_label", K::Text, P},
                       {"relation_description", K::Text, P},
                       {"is_directed", K::Bool, P},
                       {"is_mutual", K::Bool, P},
                       {"importance", K::Integer, P}}});
    tables.push_back({RecordTables::kAccounts,
                      {{"name", K::Text, R},
                       {"account_type", K::Text, P},
                       {"icon", K::Text, P},
                       {"person_id", K::Text, P},
                       {"initial_balance", K::Real, P},
                       {"initial_date", K::Text, P},
                       {"sort_order", K::Integer, P}}});
    // parent_id is not required, so a category without one is stored with a null there.
    tables.push_back({RecordTables::kTransactionCategories,
                      {{"parent_id", K::Text, P},
                       {"name", K::Text, R},
                       {"direction", K::Text, R},
                       {"icon", K::Text, P},
                       {"color", K::Text, P},
                       {"sort_order", K::Integer, P}}});
    // person_id holds a single text, while person_ids is a Json column that can hold a list.
    // amount is required, yet 0 is accepted, since checkRequired() looks for null or blank text.
    tables.push_back({RecordTables::kTransactions,
                      {{"person_id", K::Text, P},
                       {"person_ids", K::Json, P},
                       {"account_id", K::Text, P},
                       {"target_account_id", K::Text, P},
                       {"category_id", K::Text, P},
                       {"direction", K::Text, R},
                       {"type", K::Text, R},
                       {"amount", K::Real, R},
                       {"currency", K::Text, P},
                       {"description", K::Text, P},
                       {"date", K::Text, P},
                       {"category", K::Text, P},
                       {"receipt_image", K::Text, P},
                       {"tags", K::Json, P}}});
    // importance is Text here but Integer in person_relation, so a pushed number 3 is stored and
    // answered as the text "3". reminder_notified_at has no flag bits set: pushable() is false for
    // it, but selectList() still includes it, so it appears in the records read.
    tables.push_back({RecordTables::kTasks,
                      {{"person_id", K::Text, P},
                       {"person_ids", K::Json, P},
                       {"title", K::Text, R},
                       {"description", K::Text, P},
                       {"status", K::Text, P},
                       {"priority", K::Text, P},
                       {"importance", K::Text, P},
                       {"urgency", K::Text, P},
                       {"budget_amount", K::Real, P},
                       {"start_date", K::Text, P},
                       {"end_date", K::Text, P},
                       {"start_time", K::Text, P},
                       {"end_time", K::Text, P},
                       {"is_all_day", K::Bool, P},
                       {"reminder", K::Json, P},
                       {"is_recurring", K::Bool, P},
                       {"recurrence_pattern", K::Text, P},
                       {"recurrence_interval", K::Integer, P},
                       {"calendar_type", K::Text, P},
                       {"lunar_month", K::Integer, P},
                       {"lunar_day", K::Integer, P},
                       {"notes", K::Text, P},
                       {"reminder_notified_at", K::Text, ColumnFlag::PullOnly}}});
    // The order of these push_back calls is the order all() returns, so a table added after this
    // one comes last in the sync order.
    tables.push_back({RecordTables::kBudgets,
                      {{"name", K::Text, R},
                       {"category", K::Text, R},
                       {"amount", K::Real, R},
                       {"period", K::Text, P},
                       {"start_date", K::Text, P},
                       {"end_date", K::Text, P}}});
    return tables;
}

} // namespace

namespace RecordTables {

const std::vector<TableSpec> &all()
{
    // A local static is built on the first call, and C++ guarantees that parallel first calls
    // build it once. The vector is const afterwards, so pointers and references into it stay valid
    // until the program ends.
    static const std::vector<TableSpec> tables = build();
    return tables;
}

// Returns null for an unknown name, which suits names that come from outside the code and have to
// be tested.
const TableSpec *find(const QString &name)
{
    for (const TableSpec &table : all()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// Throws instead of returning null, so the caller needs no test; meant for names known to exist,
// such as the constants kPersons or kTasks.
const TableSpec &get(const QString &name)
{
    const TableSpec *table = find(name);
    if (!table)
        throw std::logic_error("unknown record table");
    return *table;
}

} // namespace RecordTables

} // namespace srv
