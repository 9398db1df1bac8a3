/*
 * Implements the map operations on the JSON object behind a record: lookups never insert, an
 * absent key reads as one shared null, and set() replaces a value in place or appends a new key.
 */
#include "models/model.h"

std::vector<std::string> JsonModel::keys() const
{
    std::vector<std::string> out;
    out.reserve(_map.size());
    for (auto it = _map.begin(); it != _map.end(); ++it)
        out.push_back(it.key());
    return out;
}

const Json &JsonModel::value(std::string_view key) const
{
    static const Json null;
    auto it = _map.find(std::string(key));
    return it == _map.end() ? null : *it;
}

void JsonModel::set(std::string_view key, Json value)
{
    _map[std::string(key)] = std::move(value);
}

Json JsonModel::remove(std::string_view key)
{
    auto it = _map.find(std::string(key));
    if (it == _map.end())
        return Json();
    // Moved out first, because erase destroys the entry.
    Json former = std::move(*it);
    _map.erase(it);
    return former;
}

bool JsonModel::contains(std::string_view key) const
{
    return _map.find(std::string(key)) != _map.end();
}
