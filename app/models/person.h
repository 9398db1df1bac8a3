#pragma once

#include "models/model.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

// One further way to reach a person: `type` is "phone", "landline",
// "wechat", "email", "qq" or "address".
struct ContactEntry {
    QString type;
    QString value;
    friend bool operator==(const ContactEntry &, const ContactEntry &) = default;
};

// A contact in the user's network (table "persons").
class Person : public JsonModel {
public:
    Person() = default;
    explicit Person(const Json &value) : JsonModel(normalizeEnumFields(value)) {}

    QString name() const { return jStr(value("name")); }
    QString company() const { return jStr(value("company")); }
    QString title() const { return jStr(value("title")); }
    QString phone() const { return jStr(value("phone")); }
    QString email() const { return jStr(value("email")); }
    QString wechat() const { return jStr(value("wechat")); }
    QString address() const { return jStr(value("address")); }
    QString notes() const { return jStr(value("notes")); }
    QString category() const { return jStr(value("category")); }
    QString myRelationType() const { return jStr(value("my_relation_type")); }
    QStringList tags() const { return jStrList(value("tags")); }
    // The stored list when `contacts` is a list, otherwise an empty list.
    Json contacts() const;
    // The contact entries read from `contacts`: an object gives its "type"
    // (default "phone") and "value"; any other element is a "phone" entry
    // holding its text form.
    QList<ContactEntry> contactEntries() const;
    std::optional<QDateTime> lastContactDate() const { return jDate(value("last_contact_date")); }
    std::optional<QString> introducedBy() const { return jStrOrNull(value("introduced_by")); }
    std::optional<QDateTime> createdAt() const { return jDate(value("created_at")); }
};
