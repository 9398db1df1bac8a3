/*
 * Converts records between the JSON form used in memory and the flat values a SQLite column can
 * hold. On the way in, toCachedRow reshapes a whole row by rules that depend on its table, while
 * toLocalChange flattens whatever fields it is given without knowing the table. On the way out,
 * the decode functions parse the stored text back in place, and they differ in what they leave
 * behind when a text can't be parsed.
 */
#include "services/local_database_rows.h"

namespace LocalRows {

namespace {

// Gives null for an absent key, so callers can tell a column that is not in the row from one that
// holds JSON null.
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

void toCachedRow(RecordTable table, Json &row)
{
    // One pass over the members; booleans are turned into 1/0 by the binder
    // (SqliteStatement::bind), which is where every value meets SQL.
    switch (table) {
    case RecordTable::persons:
        // Only values are replaced while iterating, no key is added or removed, so the iterator
        // stays valid.
        for (auto it = row.begin(); it != row.end(); ++it) {
            Json &value = it.value();
            if (it.key() == "contacts") {
                // A text is taken as already encoded and kept; a single object is wrapped, so the
                // column still holds a list.
                if (value.is_array())
                    value = jsonText(value);
                else if (!value.is_null() && !value.is_string())
                    value = oneElementListText(value);
            } else if (it.key() == "tags" && value.is_array()) {
                value = jsonText(value);
            }
        }
        break;
    case RecordTable::tasks:
        for (auto it = row.begin(); it != row.end(); ++it) {
            Json &value = it.value();
            if (it.key() == "person_ids") {
                // Text is wrapped here too: the id "p1" is stored as the list ["p1"].
                if (value.is_array())
                    value = jsonText(value);
                else if (!value.is_null())
                    value = oneElementListText(value);
            } else if (it.key() == "reminder" && (value.is_object() || value.is_array())) {
                value = jsonText(value);
            }
        }
        break;
    case RecordTable::transactions:
        for (auto it = row.begin(); it != row.end(); ++it) {
            Json &value = it.value();
            if (it.key() == "tags") {
                if (value.is_array())
                    value = jsonText(value);
            } else if (it.key() == "person_ids") {
                // Unlike in tasks, a text passes through unchanged.
                if (value.is_array())
                    value = jsonText(value);
                else if (!value.is_null() && !value.is_string())
                    value = oneElementListText(value);
            }
        }
        break;
    case RecordTable::transactionCategories: {
        // Missing, null and empty are treated alike, because the user_id column is NOT NULL and a
        // row without a value would be refused.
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
}

// Works on its own copy, so the caller's fields keep their types: {"is_active": true, "tags":
// ["a"]} comes back with 1 and the text of the list, while numbers, texts and nulls stay as they
// are.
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
    // Tags that don't decode keep their stored value, whereas contacts become null.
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

// A row without the column stays without it; null, empty or undecodable text becomes an empty
// list, so a present column never decodes to null unless its text is the JSON null itself.
void decodeTransactionRow(Json &row)
{
    Json *ids = find(row, "person_ids");
    if (!ids)
        return;
    std::optional<Json> decoded = decodeText(*ids);
    *ids = decoded ? std::move(*decoded) : Json::array();
}

} // namespace LocalRows
