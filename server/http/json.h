#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <string_view>

namespace srv {

// Insertion-ordered JSON, as the program's records are.
using Json = nlohmann::ordered_json;

// Deeper nesting than this is refused while parsing: copying, dumping and
// comparing JSON values recurse, so a deep value from outside would exhaust
// the stack. Records and requests need a handful of levels.
inline constexpr int kMaxJsonDepth = 32;

// True when the JSON text opens more than `maxDepth` arrays/objects inside
// each other (strings and escapes are skipped; the text need not be valid).
bool jsonTooDeep(std::string_view text, int maxDepth = kMaxJsonDepth);

// Json::parse without exceptions that also refuses nesting deeper than
// `maxDepth`: a discarded value for invalid or too deep text. Every JSON
// text that comes from outside (request bodies, stored record fields,
// answers of other services, operator files) is read through this.
Json parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

inline QByteArray dumpJson(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

inline QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace srv
