/*
 * Converts record members between JSON values and SQL column values. On the way in, fieldValues()
 * walks the table's fields and hands each member it finds to toSql(), which returns a value the
 * column can hold or throws FieldError. On the way out there are two routes: rowToJson() builds a
 * Json object through toJson(), and writeRecord() streams the record as text through writeValue().
 * Both read columns by position, so they depend on the order of TableSpec::selectList(): id,
 * user_id, the fields, then is_active, created_at and updated_at.
 */
#include "store/record_codec.h"

#include <cmath>
#include <cstring>

namespace srv::RecordCodec {

namespace {

// The two limits use different units: kMaxText is compared with QString::size(), which counts
// UTF-16 units, and kMaxJsonText with the UTF-8 bytes of the dumped JSON. A common Chinese
// character costs one against the first and three against the second.
constexpr int kMaxText = 20000;
constexpr int kMaxJsonText = 200000;

// The null has the type the column is stored as, not the type it is answered as: Bool shares the
// integer null and Json the text null.
QVariant nullFor(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Bool:
        return nullInt();
    case ColumnKind::Real:
        return nullReal();
    case ColumnKind::Text:
    case ColumnKind::Json:
        return nullText();
    }
    return nullText();
}

FieldError wrongType(const ColumnSpec &column)
{
    return FieldError(QStringLiteral("字段 %1 的格式不正确").arg(column.name));
}

QString numberText(const Json &value)
{
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    // 17 significant digits are enough for a double to be read back unchanged, so 0.1 becomes
    // 0.10000000000000001 and 1.5 stays 1.5.
    return QString::number(value.get<double>(), 'g', 17);
}

} // namespace

QVariant toSql(const ColumnSpec &column, const Json &value)
{
    // Null is accepted for required columns too; RecordStore::checkRequired() is the step that
    // refuses it.
    if (value.is_null())
        return nullFor(column.kind);
    switch (column.kind) {
    case ColumnKind::Text: {
        QString text;
        if (value.is_string())
            text = QString::fromStdString(value.get<std::string>());
        else if (value.is_number())
            text = numberText(value);
        else
            throw wrongType(column);
        if (text.size() > kMaxText)
            throw FieldError(QStringLiteral("字段 %1 太长").arg(column.name));
        return text;
    }
    case ColumnKind::Integer: {
        if (value.is_number_integer())
            return QVariant::fromValue<qlonglong>(value.get<qint64>());
        if (value.is_number_float()) {
            const double d = value.get<double>();
            // Below 9e15 a double still represents whole numbers exactly (the bound lies just
            // under 2^53), so llround() cannot overflow. Halves round away from zero: 2.5 gives 3
            // and -2.5 gives -3. A float outside the range matches none of the later branches and
            // ends in wrongType().
            if (std::isfinite(d) && std::fabs(d) < 9e15)
                return QVariant::fromValue<qlonglong>(std::llround(d));
        }
        if (value.is_boolean())
            return QVariant::fromValue<qlonglong>(value.get<bool>() ? 1 : 0);
        if (value.is_string()) {
            bool ok = false;
            // The text must be a whole number once trimmed: " 12 " gives 12, while "12.5" and
            // empty text leave ok false and end in wrongType().
            const qlonglong n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
            if (ok)
                return QVariant::fromValue<qlonglong>(n);
        }
        throw wrongType(column);
    }
    case ColumnKind::Real: {
        double d = 0;
        if (value.is_number()) {
            d = value.get<double>();
        } else if (value.is_string()) {
            bool ok = false;
            d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
            if (!ok)
                throw wrongType(column);
        } else {
            throw wrongType(column);
        }
        if (!std::isfinite(d))
            throw wrongType(column);
        return d;
    }
    case ColumnKind::Bool: {
        if (value.is_boolean())
            return QVariant::fromValue<qlonglong>(value.get<bool>() ? 1 : 0);
        // Just 0 and 1 pass as numbers. A 2 falls through to wrongType(), and so does 1.0, which
        // JSON holds as a float.
        if (value.is_number_integer()) {
            const qint64 n = value.get<qint64>();
            if (n == 0 || n == 1)
                return QVariant::fromValue<qlonglong>(n);
        }
        if (value.is_string()) {
            const QString text = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
            if (text == u"1" || text == u"true")
                return QVariant::fromValue<qlonglong>(1);
            if (text == u"0" || text == u"false")
                return QVariant::fromValue<qlonglong>(0);
        }
        throw wrongType(column);
    }
    case ColumnKind::Json: {
        Json stored = value;
        if (value.is_string()) {
            // The program pushes list columns as the JSON text it keeps
            // locally; store the list itself when the text is one.
            const std::string &text = value.get_ref<const std::string &>();
            Json parsed = parseJson(text);
            // Text such as "12" or "true" is valid JSON as well, but it is no list or object, so
            // it stays a string and is dumped with its quotes. It therefore reads back as the
            // string "12", not as the number.
            if (!parsed.is_discarded() && (parsed.is_array() || parsed.is_object()))
                stored = std::move(parsed);
        }
        const QByteArray dumped = dumpJson(stored);
        if (dumped.size() > kMaxJsonText)
            throw FieldError(QStringLiteral("字段 %1 太长").arg(column.name));
        return QString::fromUtf8(dumped);
    }
    }
    throw wrongType(column);
}

Json toJson(ColumnKind kind, const QVariant &value)
{
    // Null has to be handled before the switch, because the QVariant conversions would turn it
    // into an empty text, 0 or false.
    if (value.isNull() || !value.isValid())
        return nullptr;
    switch (kind) {
    case ColumnKind::Text:
        return value.toString().toStdString();
    case ColumnKind::Integer:
        return static_cast<qint64>(value.toLongLong());
    case ColumnKind::Real:
        return value.toDouble();
    case ColumnKind::Bool:
        return value.toLongLong() != 0;
    case ColumnKind::Json: {
        const std::string text = value.toString().toStdString();
        Json parsed = parseJson(text);
        // Stored text that does not parse is answered as a plain string, so one odd row does not
        // make the whole read fail.
        if (parsed.is_discarded())
            return text;
        return parsed;
    }
    }
    return nullptr;
}

// The result has one value per field, at the field's own index, which RecordStore relies on when
// it binds by position. A missing member becomes null, so an update with these values clears that
// column. Members that are not fields are ignored, and column flags are not consulted here.
FieldValues fieldValues(const TableSpec &table, const Json &record)
{
    FieldValues values;
    values.reserve(table.fields.size());
    for (const ColumnSpec &column : table.fields) {
        auto it = record.find(column.name.toStdString());
        values.push_back(it == record.end() ? nullFor(column.kind) : toSql(column, *it));
    }
    return values;
}

namespace {

void writeValue(JsonWriter &out, ColumnKind kind, const RowView &row, int column)
{
    if (row.isNull(column)) {
        out.null();
        return;
    }
    switch (kind) {
    case ColumnKind::Text:
        out.string(row.text(column));
        return;
    case ColumnKind::Integer:
        out.number(row.integer(column));
        return;
    case ColumnKind::Real:
        out.number(row.real(column));
        return;
    case ColumnKind::Bool:
        out.boolean(row.integer(column) != 0);
        return;
    case ColumnKind::Json: {
        // Written by toSql() as JSON text; anything else goes out as a text.
        const QByteArrayView text = row.text(column);
        // strchr() also finds the terminating zero of its string, so empty text needs the separate
        // '\0' test to reach the string branch.
        const char first = text.isEmpty() ? '\0' : text.front();
        if (first != '\0' && std::strchr("[{\"-0123456789tfn", first))
            out.raw(text);
        else
            out.string(text);
        return;
    }
    }
    out.null();
}

} // namespace

// Fields start at column 2, after id and user_id. For the six fields of budgets they fill columns
// 2 to 7, and envelopeOffset() gives 8 for is_active, 9 for created_at and 10 for updated_at.
void writeRecord(JsonWriter &out, const TableSpec &table, const RowView &row)
{
    out.beginObject();
    out.key("id");
    out.string(row.text(0));
    out.key("user_id");
    out.string(row.text(1));
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        const ColumnSpec &column = table.fields[i];
        out.keyToken(column.jsonKey);
        writeValue(out, column.kind, row, int(i) + 2);
    }
    const int e = table.envelopeOffset();
    out.key("is_active");
    out.boolean(row.integer(e) != 0);
    out.key("created_at");
    out.string(row.text(e + 1));
    out.key("updated_at");
    out.string(row.text(e + 2));
}

// Must stay in step with writeRecord(), which produces the same members from the same column
// positions. The row has to exist: find() tests for an empty result before it asks for row 0.
Json rowToJson(const TableSpec &table, const SqlResult &result, std::size_t row)
{
    const QVariantList &values = result.rows.at(row);
    Json record = Json::object();
    record["id"] = values.at(0).toString().toStdString();
    record["user_id"] = values.at(1).toString().toStdString();
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        const ColumnSpec &column = table.fields[i];
        record[column.name.toStdString()] = toJson(column.kind, values.at(int(i) + 2));
    }
    const int e = table.envelopeOffset();
    record["is_active"] = values.at(e).toLongLong() != 0;
    record["created_at"] = values.at(e + 1).toString().toStdString();
    record["updated_at"] = values.at(e + 2).toString().toStdString();
    return record;
}

} // namespace srv::RecordCodec
