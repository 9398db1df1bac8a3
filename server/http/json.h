#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

namespace srv {

// Insertion-ordered JSON, as the program's records are.
using Json = nlohmann::ordered_json;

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
