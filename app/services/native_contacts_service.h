#pragma once

#include "models/json.h"
#include "platform/contacts_store.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// The field groups of one read of the address book, from all to none; a
// read that fails is tried again with the next smaller group.
enum class ContactFields {
    PhonesEmailsOrganizationsRelations,
    PhonesEmailsOrganizations,
    PhonesOnly,
    None,
};

enum class ContactsPermissionStatus { Granted, Limited, Denied, PermanentlyDenied, Restricted };

// The failure of NativeContactsService::getContacts: every read failed.
class NativeContactsException : public std::runtime_error {
public:
    explicit NativeContactsException(const QString &cause);
    QString cause() const { return m_cause; }

private:
    QString m_cause;
};

// The computer's address book as the program needs it: permission, reading
// (with ever fewer fields when a read fails), opening the place where the
// permission is granted, and one contact turned into a person map.
class NativeContactsService {
public:
    // One read of the address book with the given field group.
    using Reader = std::function<QCoro::Task<QList<Contact>>(ContactFields)>;

    // A service over `store` (the platform's contacts store when null).
    explicit NativeContactsService(ContactsStore *store = nullptr);

    // Replaces how one read is done (the default reads everything from the
    // store and leaves out the fields the group does not hold).
    void setReader(Reader reader) { m_reader = std::move(reader); }

    QCoro::Task<ContactsPermissionStatus> requestPermission();
    // True for granted or limited.
    QCoro::Task<bool> ensurePermission();
    // Throws NativeContactsException when all four reads fail.
    QCoro::Task<QList<Contact>> getContacts();
    // Any failure is ignored.
    QCoro::Task<void> openSettings();

    // The person map of one contact (name, phone, email, company, title,
    // category, tags, my_relation_type in this order).
    static Json contactToPersonMap(const Contact &contact);
    // The relation type of an address-book label kind; none for "other",
    // "custom" and an empty label.
    static std::optional<QString> _mapRelationLabel(const QString &label);
    // `contact` with only the fields of `fields`.
    static Contact _restrict(const Contact &contact, ContactFields fields);
    static ContactsPermissionStatus _statusOf(ContactsPermission permission);

private:
    ContactsStore *store() const;

    ContactsStore *m_store;
    Reader m_reader;
};
