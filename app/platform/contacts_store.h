#pragma once

#include "platform/platform_plugin.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

enum class ContactsPermission { Granted, Denied, NotDetermined, Restricted };

struct ContactRelation {
    // The kind in lower case: "mother", "spouse", "friend", "colleague", ...;
    // "custom" for a label the user typed (kept in customLabel), "other" when
    // the address book names no kind.
    QString label;
    QString name;
    QString customLabel;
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
    // Every readable contact; empty when permission is missing. Throws
    // std::runtime_error when the address book cannot be read.
    virtual QCoro::Task<QList<Contact>> readAll() = 0;
    // Opens the place where the permission is granted (the file choice again).
    virtual QCoro::Task<bool> openSettings() = 0;
};
