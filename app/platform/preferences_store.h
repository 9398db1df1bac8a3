#pragma once

#include "platform/platform_plugin.h"

#include <QString>
#include <QStringList>

#include <optional>

// Key/value preferences: texts, integers, booleans and lists of texts.
// Reads of a missing key (or a key holding another kind) give nullopt.
class PreferencesStore : public virtual PlatformPlugin {
public:
    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString &key) const = 0;
    virtual bool containsKey(const QString &key) const = 0;

    virtual bool setString(const QString &key, const QString &value) = 0;
    virtual bool setInt(const QString &key, qint64 value) = 0;
    virtual bool setBool(const QString &key, bool value) = 0;
    virtual bool setStringList(const QString &key, const QStringList &value) = 0;
    virtual bool remove(const QString &key) = 0;
};
