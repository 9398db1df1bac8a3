#pragma once

#include "models/json.h"

#include <string>
#include <string_view>
#include <vector>

// Base of every record: a read-write string-keyed map over the JSON object
// the service sent. Nothing is copied into typed fields; getters read the
// backing map each time through the tolerant readers, so keys this program
// does not know travel through unchanged.
class JsonModel {
public:
    JsonModel() : _map(Json::object()) {}
    // Copies the entries of `value` when it is an object; anything else gives
    // an empty record.
    explicit JsonModel(const Json &value) : _map(asMap(value)) {}
    explicit JsonModel(Json &&value) : _map(value.is_object() ? std::move(value) : Json::object()) {}

    // A new object holding all entries of `value` when it is an object, and an
    // empty object for anything else (null, a list, a number).
    static Json asMap(const Json &value) { return value.is_object() ? value : Json::object(); }

    // The four primitive map operations.
    std::vector<std::string> keys() const;
    // The value under `key`, or null when absent (a reference that stays
    // valid until the record changes).
    const Json &operator[](std::string_view key) const { return value(key); }
    const Json &value(std::string_view key) const;
    void set(std::string_view key, Json value);
    // Removes `key` and returns its former value (null when absent).
    Json remove(std::string_view key);

    bool contains(std::string_view key) const;
    std::size_t size() const { return _map.size(); }
    bool isEmpty() const { return _map.empty(); }

    // The backing map (a JSON object), e.g. to write or push the record.
    const Json &map() const { return _map; }
    Json &map() { return _map; }
    operator const Json &() const { return _map; }

    // Common keys of every record.
    QString id() const { return jStr(value("id")); }
    QString userId() const { return jStr(value("user_id")); }
    bool isActive() const { return jBool(value("is_active"), true); }
    bool isLocallyUpdated() const { return jBool(value("locally_updated")); }

    friend bool operator==(const JsonModel &a, const JsonModel &b) { return a._map == b._map; }

protected:
    Json _map;
};

// The record `Record(map)` makes (enumeration fields normalised; anything
// but an object gives an empty record), taking `map` over instead of
// copying it. For models whose constructor only normalises (Task, Person,
// Transaction, ...).
template<typename Record>
Record recordTakingOver(Json map)
{
    Record record;
    if (map.is_object()) {
        normalizeEnumFieldsInPlace(map);
        record.map() = std::move(map);
    }
    return record;
}

// The backing maps of a list of records, e.g. to hand them to the database.
template<typename Records>
std::vector<Json> toJsonList(const Records &records)
{
    std::vector<Json> out;
    out.reserve(std::size(records));
    for (const auto &record : records)
        out.push_back(static_cast<const Json &>(record));
    return out;
}
