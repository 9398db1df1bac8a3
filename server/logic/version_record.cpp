/*
 * Builds the release record by starting from defaults made of the server's own version and laying
 * the file's members over them one at a time, so a member of the wrong type costs only itself.
 */
#include "logic/version_record.h"

#include "http/json.h"

namespace logic {

Json versionRecord(const std::optional<QByteArray> &fileContent, const QString &ownVersion, QString *problem)
{
    const std::string own = ownVersion.toStdString();
    Json record{{"latest", own}, {"min", own}, {"force", false}, {"notes", ""},
                {"url", Json::object()}, {"size", Json::object()}};
    if (!fileContent)
        return record;
    const Json file = srv::parseJson(fileContent->toStdString());
    if (!file.is_object()) {
        if (problem)
            *problem = QStringLiteral("version file is not a JSON object");
        return record;
    }
    for (auto it = file.begin(); it != file.end(); ++it) {
        const std::string &key = it.key();
        const Json &value = it.value();
        if (key == "latest" || key == "min") {
            // An empty text is passed over as well and leaves `own` in place; notes may be empty.
            if (value.is_string() && !value.get_ref<const std::string &>().empty())
                record[key] = value;
        } else if (key == "notes") {
            if (value.is_string())
                record[key] = value;
        } else if (key == "force") {
            if (value.is_boolean())
                record[key] = value;
        } else if (key == "url") {
            if (value.is_object()) {
                Json urls = Json::object();
                // Entries that are not texts drop out singly: {"linux": 5} gives {}.
                for (auto u = value.begin(); u != value.end(); ++u)
                    if (u.value().is_string())
                        urls[u.key()] = u.value();
                record[key] = urls;
            }
        } else if (key == "size") {
            // A number must be whole and not negative: 73400320 is taken, 1.5 or -1 leaves the
            // empty object.
            if (value.is_object() || (value.is_number_integer() && value.get<long long>() >= 0))
                record[key] = value;
        } else {
            record[key] = value;
        }
    }
    return record;
}

} // namespace logic
