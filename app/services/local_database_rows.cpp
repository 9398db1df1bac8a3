#include "services/local_database_rows.h"

namespace LocalRows {

namespace {

Json *find(Json &row, const char *key)
{
    auto it = row.find(key);
    return it == row.end() ? nullptr : &*it;
}

Json jsonText(const Json &value)
{
    return Json(dumpJson(value));
}

Json oneElementListText(const Json &value)
{
    return Json(dumpJson(Json::array({value})));
}

// A non-empty text decoded from JSON; none when it is not JSON.
std::optional<Json> decodeText(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string &text = value.get_ref<const std::string &>();
    if (text.empty())
        return std::nullopt;
    return parseJson(text);
}

// Non-empty JSON text -> decoded value; undecodable text and any other
// non-null value -> null.
void decodeOrNull(Json &row, const char *key)
{
    Json *value = find(row, key);
    if (!value || value->is_null())
        return;
    std::optional<Json> decoded = decodeText(*value);
    *value = decoded ? std::move(*decoded) : Json();
}

} // namespace

void toSqlValues(Json &row)
{
    for (auto &entry : row.items()) {
        Json &value = entry.value();
        if (value.is_boolean())
            value = value.get<bool>() ? 1 : 0;
    }
}

void toCachedRow(RecordTable table, Json &row)
{
    switch (table) {
    case RecordTable::persons:
        if (Json *contacts = find(row, "contacts")) {
            if (contacts->is_array())
                *contacts = jsonText(*contacts);
            else if (!contacts->is_null() && !contacts->is_string())
                *contacts = oneElementListText(*contacts);
        }
        if (Json *tags = find(row, "tags"); tags && tags->is_array())
            *tags = jsonText(*tags);
        break;
    case RecordTable::tasks:
        if (Json *ids = find(row, "person_ids")) {
            if (ids->is_array())
                *ids = jsonText(*ids);
            else if (!ids->is_null())
                *ids = oneElementListText(*ids);
        }
        if (Json *reminder = find(row, "reminder"); reminder && (reminder->is_object() || reminder->is_array()))
            *reminder = jsonText(*reminder);
        break;
    case RecordTable::transactions:
        if (Json *tags = find(row, "tags"); tags && tags->is_array())
            *tags = jsonText(*tags);
        if (Json *ids = find(row, "person_ids")) {
            if (ids->is_array())
                *ids = jsonText(*ids);
            else if (!ids->is_null() && !ids->is_string())
                *ids = oneElementListText(*ids);
        }
        break;
    case RecordTable::transactionCategories: {
        Json *user = find(row, "user_id");
        if (!user || user->is_null() || (user->is_string() && user->get_ref<const std::string &>().empty()))
            row["user_id"] = "system";
        break;
    }
    case RecordTable::personRelation:
    case RecordTable::accounts:
    case RecordTable::budgets:
        break;
    }
    toSqlValues(row);
}

Json toLocalChange(Json fields)
{
    for (auto &entry : fields.items()) {
        Json &value = entry.value();
        if (value.is_boolean())
            value = value.get<bool>() ? 1 : 0;
        else if (value.is_array() || value.is_object())
            value = jsonText(value);
    }
    return fields;
}

void decodePersonRow(Json &row)
{
    decodeOrNull(row, "contacts");
    if (Json *tags = find(row, "tags")) {
        if (std::optional<Json> decoded = decodeText(*tags))
            *tags = std::move(*decoded);
    }
}

void decodeTaskRow(Json &row)
{
    decodeOrNull(row, "person_ids");
    decodeOrNull(row, "reminder");
}

void decodeTransactionRow(Json &row)
{
    Json *ids = find(row, "person_ids");
    if (!ids)
        return;
    std::optional<Json> decoded = decodeText(*ids);
    *ids = decoded ? std::move(*decoded) : Json::array();
}

} // namespace LocalRows
