/*
 * Turns the service's version reply into an UpdateInfo and answers questions about it. fromJson()
 * starts from the defaults and overwrites only what it can read, so a reply that is no object
 * yields the defaults. The version checks and the look-ups for this platform then work on that
 * result alone.
 */
#include "models/update_info.h"

#include "utils/version_utils.h"

namespace {

std::optional<qint64> wholeNumber(const Json &value)
{
    // The unsigned test comes first because is_number_integer() is also true for unsigned values;
    // reading one above the qint64 maximum as signed would give a wrong number.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(n);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n >= 0 ? std::optional<qint64>(n) : std::nullopt;
    }
    if (value.is_null() || value.is_boolean())
        return std::nullopt;
    // Other values are read through their text, so " 73400320 " gives 73400320, while "-5" and "12
    // MB" give none.
    bool ok = false;
    const qint64 n = jStr(value).trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

} // namespace

UpdateInfo UpdateInfo::fromJson(const Json &reply)
{
    UpdateInfo info;
    if (!reply.is_object())
        return info;
    auto text = [&reply](const char *key, const QString &fallback) {
        const auto it = reply.find(key);
        return it == reply.end() ? fallback : jStr(*it, fallback);
    };
    info.latest = text("latest", info.latest);
    info.min = text("min", info.min);
    info.notes = text("notes", QString());
    if (const auto it = reply.find("force"); it != reply.end())
        info.force = it->is_boolean() && it->get<bool>();

    if (const auto it = reply.find("url"); it != reply.end() && it->is_object()) {
        for (auto entry = it->begin(); entry != it->end(); ++entry)
            info.urls.insert(QString::fromStdString(entry.key()), jStr(entry.value()));
    }
    // Must follow the reading of "url": a single number is copied to each platform found there, so
    // with no addresses it is dropped.
    if (const auto it = reply.find("size"); it != reply.end()) {
        if (it->is_object()) {
            for (auto entry = it->begin(); entry != it->end(); ++entry)
                info.sizes.insert(QString::fromStdString(entry.key()), wholeNumber(entry.value()));
        } else if (it->is_number_integer()) {
            const std::optional<qint64> size = wholeNumber(*it);
            for (auto url = info.urls.cbegin(); url != info.urls.cend(); ++url)
                info.sizes.insert(url.key(), size);
        }
    }
    return info;
}

bool UpdateInfo::hasUpdate(const QString &running) const
{
    // With 0.6.0 running and 0.7.0 as latest the comparison is negative, so there is an update.
    return compareVersions(running, latest) < 0;
}

bool UpdateInfo::isForced(const QString &running) const
{
    return force || compareVersions(running, min) < 0;
}

bool UpdateInfo::hasUpdate() const
{
    return hasUpdate(ownVersion());
}

bool UpdateInfo::isForced() const
{
    return isForced(ownVersion());
}

std::optional<QString> UpdateInfo::urlFor() const
{
    const QString url = urls.value(QLatin1String(kPlatform));
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

std::optional<qint64> UpdateInfo::sizeFor() const
{
    // A platform that is not listed and one with an unreadable size both give none.
    return sizes.value(QLatin1String(kPlatform), std::nullopt);
}
