/*
 * Reads the address book through the platform's store or an injected reader, and maps contacts to
 * person records. Permission answers are reduced to the service's own status values. Reading goes
 * through shrinking field groups until one attempt succeeds, and only the failure of all of them
 * reaches the caller. The label mapping compares normalised text, so spelling variants of one
 * relation get the same type.
 */
#include "services/native_contacts_service.h"

#include "platform/platform.h"
#include "utils/log_categories.h"

#include <QSet>

#include <array>

// what() carries the wrapped text for logs, while cause() gives back the bare message.
NativeContactsException::NativeContactsException(const QString &cause)
    : std::runtime_error(QStringLiteral("NativeContactsException(cause: %1)").arg(cause).toStdString())
    , m_cause(cause)
{
}

NativeContactsService::NativeContactsService(ContactsStore *store) : m_store(store) {}

ContactsStore *NativeContactsService::store() const
{
    // Looked up at each call when no store was injected, so the service may be built before the
    // platform's store is set.
    return m_store ? m_store : Platform::current().contacts;
}

ContactsPermissionStatus NativeContactsService::_statusOf(ContactsPermission permission)
{
    switch (permission) {
    case ContactsPermission::Granted: return ContactsPermissionStatus::Granted;
    case ContactsPermission::Restricted: return ContactsPermissionStatus::Restricted;
    // The desktop asks again after a refusal (the address book file is
    // chosen again), so no refusal is permanent here.
    case ContactsPermission::Denied:
    case ContactsPermission::NotDetermined: return ContactsPermissionStatus::Denied;
    }
    // Reached only by a value outside the enumeration, which then counts as a refusal.
    return ContactsPermissionStatus::Denied;
}

QCoro::Task<ContactsPermissionStatus> NativeContactsService::requestPermission()
{
    ContactsStore *s = store();
    // Without a store there is nobody to ask, so the answer is Restricted and ensurePermission()
    // gives false.
    if (!s)
        co_return ContactsPermissionStatus::Restricted;
    const ContactsPermission permission = co_await s->requestPermission();
    co_return _statusOf(permission);
}

QCoro::Task<bool> NativeContactsService::ensurePermission()
{
    const ContactsPermissionStatus status = co_await requestPermission();
    co_return status == ContactsPermissionStatus::Granted || status == ContactsPermissionStatus::Limited;
}

Contact NativeContactsService::_restrict(const Contact &contact, ContactFields fields)
{
    // Starts empty and copies group by group, each level adding to the one before. A field newly
    // added to Contact therefore stays out until it is copied here. The identifier and display
    // name are kept at every level.
    Contact c;
    c.identifier = contact.identifier;
    c.displayName = contact.displayName;
    if (fields == ContactFields::None)
        return c;
    c.phones = contact.phones;
    if (fields == ContactFields::PhonesOnly)
        return c;
    c.emails = contact.emails;
    c.organization = contact.organization;
    c.jobTitle = contact.jobTitle;
    if (fields == ContactFields::PhonesEmailsOrganizations)
        return c;
    c.relations = contact.relations;
    return c;
}

QCoro::Task<QList<Contact>> NativeContactsService::getContacts()
{
    static constexpr std::array<ContactFields, 4> kOrder{
        ContactFields::PhonesEmailsOrganizationsRelations, ContactFields::PhonesEmailsOrganizations,
        ContactFields::PhonesOnly, ContactFields::None};
    QString lastFailure;
    for (ContactFields fields : kOrder) {
        try {
            // An injected reader gets the field group and its result is returned as it is, without
            // passing through _restrict.
            if (m_reader) {
                QList<Contact> contacts = co_await m_reader(fields);
                co_return contacts;
            }
            ContactsStore *s = store();
            // Thrown inside the try, so a missing store takes the same path as a failed read: four
            // warnings, then the final exception with this text as its cause.
            if (!s)
                throw std::runtime_error("no contacts store");
            const QList<Contact> all = co_await s->readAll();
            QList<Contact> contacts;
            contacts.reserve(all.size());
            for (const Contact &c : all)
                contacts.append(_restrict(c, fields));
            co_return contacts;
        } catch (const std::exception &error) {
            // Overwritten by each attempt, so the final exception names the failure of the
            // smallest field group, not of the first read. Only exceptions derived from
            // std::exception lead to the next attempt; others leave at once.
            lastFailure = QString::fromUtf8(error.what());
            qCWarning(lcPlatform).noquote() << "NativeContactsService.getContacts read failed:" << lastFailure;
        }
    }
    throw NativeContactsException(lastFailure);
}

QCoro::Task<void> NativeContactsService::openSettings()
{
    try {
        if (ContactsStore *s = store())
            co_await s->openSettings();
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "NativeContactsService.openSettings failed:" << error.what();
    }
}

namespace {

QString normalizedLabel(const QString &label)
{
    // Drops spaces, hyphens and underscores and lowers the case, so "Mother-In-Law" and
    // "mother_in_law" both become "motherinlaw".
    QString out;
    for (QChar c : label) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            continue;
        out.append(c.toLower());
    }
    return out;
}

const QSet<QString> &relativeKinds()
{
    // Built once, on first use. The entries go through the same normalisation as the labels looked
    // up; otherwise "brother-in-law" could never match "brotherinlaw".
    static const QSet<QString> kinds = [] {
        QSet<QString> set;
        for (const char *k :
             {"aunt", "boyfriend", "brother", "brother-in-law", "child", "child-in-law", "cousin", "daughter",
              "domestic partner", "father", "father-in-law", "girlfriend", "grandchild", "granddaughter",
              "grandfather", "grandmother", "grandparent", "grandson", "husband", "mother", "mother-in-law",
              "nephew", "niece", "parent", "parent-in-law", "relative", "sibling", "sibling-in-law", "sister",
              "sister-in-law", "son", "spouse", "stepbrother", "stepchild", "stepdaughter", "stepfather",
              "stepmother", "stepparent", "stepsister", "stepson", "uncle", "wife"})
            set.insert(normalizedLabel(QString::fromLatin1(k)));
        return set;
    }();
    return kinds;
}

} // namespace

std::optional<QString> NativeContactsService::_mapRelationLabel(const QString &label)
{
    const QString kind = normalizedLabel(label);
    if (kind.isEmpty() || kind == QLatin1String("other") || kind == QLatin1String("custom"))
        return std::nullopt;
    if (kind == QLatin1String("friend"))
        return QStringLiteral("朋友");
    if (kind == QLatin1String("colleague") || kind == QLatin1String("assistant") || kind == QLatin1String("manager"))
        return QStringLiteral("同事");
    // Compares the whole label, so "domestic partner", normalised to "domesticpartner", passes by
    // here and is found among the relatives below.
    if (kind == QLatin1String("partner"))
        return QStringLiteral("合作伙伴");
    if (relativeKinds().contains(kind))
        return QStringLiteral("亲属");
    return QStringLiteral("其他");
}

Json NativeContactsService::contactToPersonMap(const Contact &contact)
{
    const QString name = contact.displayName.isEmpty() ? QStringLiteral("未知") : contact.displayName;
    std::optional<QString> type;
    // Only the first relation decides the type; later ones are not looked at.
    if (!contact.relations.isEmpty())
        type = _mapRelationLabel(contact.relations.first().label);
    Json map = Json::object();
    map["name"] = toJson(name);
    // value(0) gives an empty string for an empty list, where indexing would be out of bounds.
    // Only the first phone and the first email are carried over.
    map["phone"] = toJson(contact.phones.value(0));
    map["email"] = toJson(contact.emails.value(0));
    map["company"] = toJson(contact.organization);
    map["title"] = toJson(contact.jobTitle);
    map["category"] = "other";
    map["tags"] = Json::array();
    // The default covers both a contact without relations and a first label that maps to nothing,
    // such as "other". An unlisted label like "neighbour" does map, to "其他", and so does not get
    // the default.
    map["my_relation_type"] = toJson(type.value_or(QStringLiteral("我的联系人")));
    return map;
}
