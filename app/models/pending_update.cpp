/*
 * Converts a pending update between its struct and JSON. fromJson checks the whole record before
 * filling the struct and stops at the first problem; toJson writes the same four keys, so its
 * output can be read back.
 */
#include "models/pending_update.h"

std::optional<PendingUpdate> PendingUpdate::fromJson(const Json &record, QString *problem)
{
    // Lets each check report and leave in one return. The reason is stored only when the caller
    // passed a pointer; on success `problem` stays untouched.
    auto refuse = [problem](const QString &why) -> std::optional<PendingUpdate> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (!record.is_object())
        return refuse(QStringLiteral("the record is not a JSON object"));
    for (const char *key : {"version", "platform", "installPath"}) {
        const auto it = record.find(key);
        if (it == record.end())
            return refuse(QStringLiteral("missing key \"%1\"").arg(QLatin1String(key)));
        if (!it->is_string())
            return refuse(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    }
    const auto at = record.find("downloadedAt");
    if (at == record.end())
        return refuse(QStringLiteral("missing key \"downloadedAt\""));
    // True for signed and unsigned integers, but not for reals such as 5.0.
    if (!at->is_number_integer())
        return refuse(QStringLiteral("\"downloadedAt\" is not a whole number"));

    PendingUpdate update;
    update.version = QString::fromStdString(record.at("version").get<std::string>());
    update.platform = QString::fromStdString(record.at("platform").get<std::string>());
    update.installPath = QString::fromStdString(record.at("installPath").get<std::string>());
    // Parsed non-negative numbers are stored unsigned, while toJson stores a signed one.
    update.downloadedAt = at->is_number_unsigned() ? qint64(at->get<std::uint64_t>())
                                                   : qint64(at->get<std::int64_t>());
    return update;
}

Json PendingUpdate::toJson() const
{
    Json record = Json::object();
    record["version"] = version.toStdString();
    record["platform"] = platform.toStdString();
    record["installPath"] = installPath.toStdString();
    record["downloadedAt"] = downloadedAt;
    return record;
}
