#pragma once

#include "platform/preferences_store.h"

#include <QString>

#include <memory>

class QSettings;

// Preferences in an INI file ($XDG_CONFIG_HOME/Tallymere/preferences.ini).
//
// INI text does not say whether "5" was a number or a text, so each kind of
// value lives in its own section ([text], [int], [bool], [list]) and a key is
// in exactly one of them. Every write is flushed to disk at once.
//
// A file that cannot be read or is damaged gives the defaults (nothing
// stored) and one line in the debug log; it stays untouched until the first
// write, which moves it aside to "preferences.ini.damaged" and starts a fresh
// file, so nothing the user had is destroyed.
class LinuxPreferencesStore : public PreferencesStore {
public:
    explicit LinuxPreferencesStore(const QString &filePath = defaultFilePath());
    ~LinuxPreferencesStore() override;

    static QString defaultFilePath();
    QString filePath() const { return m_path; }
    // True when the file on disk could not be used at start-up and has not
    // been replaced yet.
    bool isDamaged() const { return m_damaged; }

    std::optional<QString> getString(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<QStringList> getStringList(const QString &key) const override;
    bool containsKey(const QString &key) const override;

    bool setString(const QString &key, const QString &value) override;
    bool setInt(const QString &key, qint64 value) override;
    bool setBool(const QString &key, bool value) override;
    bool setStringList(const QString &key, const QStringList &value) override;
    bool remove(const QString &key) override;

private:
    bool put(const char *section, const QString &key, const QVariant &value);
    bool prepareForWrite();
    bool flush();
    QVariant raw(const char *section, const QString &key) const;
    bool has(const char *section, const QString &key) const;

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    bool m_damaged = false;
};
