#pragma once

#include "platform/platform_plugin.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// Registration names, in the order the host registers them.
namespace PluginNames {
inline constexpr const char *AudioOutputConfig = "audio_output_config";
inline constexpr const char *Connectivity = "connectivity";
inline constexpr const char *DeviceInfo = "device_info";
inline constexpr const char *FilePicker = "file_picker";
inline constexpr const char *FileSelector = "file_selector";
inline constexpr const char *Contacts = "contacts";
inline constexpr const char *LocalNotifications = "local_notifications";
inline constexpr const char *TimeZone = "timezone";
inline constexpr const char *AudioPlayer = "audio_player";
inline constexpr const char *Preferences = "preferences";
inline constexpr const char *Sqlite = "sqlite";
inline constexpr const char *UrlLauncher = "url_launcher";
} // namespace PluginNames

// Holds the named plug-ins the host registered, in registration order.
// Header-only on purpose: the host and the app library both use it without
// either linking the other.
class PluginRegistry {
public:
    // Registers a plug-in under a name; a second registration of the same
    // name replaces the first in place.
    void registerPlugin(const QString &name, std::shared_ptr<PlatformPlugin> plugin)
    {
        for (auto &entry : m_entries) {
            if (entry.first == name) {
                entry.second = std::move(plugin);
                return;
            }
        }
        m_entries.emplace_back(name, std::move(plugin));
    }

    QStringList names() const
    {
        QStringList out;
        for (const auto &entry : m_entries)
            out << entry.first;
        return out;
    }

    PlatformPlugin *plugin(const QString &name) const
    {
        for (const auto &entry : m_entries)
            if (entry.first == name)
                return entry.second.get();
        return nullptr;
    }

    // The plug-in registered under `name` if it implements T, else null.
    template<typename T>
    T *find(const QString &name) const
    {
        return dynamic_cast<T *>(plugin(name));
    }

private:
    std::vector<std::pair<QString, std::shared_ptr<PlatformPlugin>>> m_entries;
};
