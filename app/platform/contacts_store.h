#pragma once

#include "platform/platform_plugin.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

enum class ContactsPermission { Granted, Denied, NotDetermined, Restricted };

struct ContactRelation {
    QString label; // e.g. "mother", "spouse", a custom label
    QString name;
};

struct Contact {
    QString identifier;
    QString displayName;
    QStringList phones;
    QStringList emails;
    QString organization;
    QString jobTitle;
    QList<ContactRelation> relations;
};

class ContactsStore : public virtual PlatformPlugin {
public:
    virtual ContactsPermission permissionStatus() const = 0;
    // May ask the user (on Linux: choose the address book file).
    virtual QCoro::Task<ContactsPermission> requestPermission() = 0;
    // Every readable contact; empty when permission is missing.
    virtual QCoro::Task<QList<Contact>> readAll() = 0;
    // Opens the place where the permission is granted (the file choice again).
    virtual QCoro::Task<bool> openSettings() = 0;
};
