#pragma once

#include "http/json.h"
#include "http/json_writer.h"
#include "store/record_tables.h"
#include "store/row_view.h"
#include "store/sql_connection.h"

#include <QString>
#include <QVariant>

#include <stdexcept>
#include <vector>

namespace srv {

// A member value that its column cannot hold; `detail` is a Chinese sentence.
class FieldError : public std::runtime_error
{
public:
    explicit FieldError(const QString &detail)
        : std::runtime_error(detail.toStdString()), _detail(detail)
    {
    }
    const QString &detail() const { return _detail; }

private:
    QString _detail;
};

// One SQL value per TableSpec::fields entry, in that order.
using FieldValues = std::vector<QVariant>;

namespace RecordCodec {

// JSON member → SQL value of its column. Lenient where nothing is lost
// (1/0 for booleans, a number for a text, "12" for an integer, a JSON text
// for a list column, which is how the program pushes lists); FieldError
// otherwise. Null gives a typed SQL null.
QVariant toSql(const ColumnSpec &column, const Json &value);
// SQL value → JSON value of its column kind (null stays null).
Json toJson(ColumnKind kind, const QVariant &value);

// Values of all fields of a JSON record (absent members are null).
FieldValues fieldValues(const TableSpec &table, const Json &record);
// The record of one row read with TableSpec::selectList(): envelope members
// and fields, in the table's order.
Json rowToJson(const TableSpec &table, const SqlResult &result, std::size_t row);
// The same record written straight as JSON text, from a row being read
// (columns of TableSpec::selectList() first). Leaves the object open so the
// caller can add members; the caller closes it.
void writeRecord(JsonWriter &out, const TableSpec &table, const RowView &row);

} // namespace RecordCodec

} // namespace srv
