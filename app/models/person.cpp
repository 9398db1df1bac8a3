/*
 * Reads a person's further contacts out of the stored JSON and gives an empty list when "contacts"
 * is not a list.
 */
#include "models/person.h"

Json Person::contacts() const
{
    const Json &v = value("contacts");
    return v.is_array() ? v : Json::array();
}

QList<ContactEntry> Person::contactEntries() const
{
    QList<ContactEntry> out;
    const Json &v = value("contacts");
    if (!v.is_array())
        return out;
    for (const Json &entry : v) {
        if (entry.is_object()) {
            // A missing key is passed on as null, so {"value": "123"} becomes a "phone" entry with
            // "123".
            const auto type = entry.find("type");
            const auto text = entry.find("value");
            out.append({enumToValue(type == entry.end() ? Json() : *type, QStringLiteral("phone")),
                        jStr(text == entry.end() ? Json() : *text)});
        } else {
            out.append({QStringLiteral("phone"), jStr(entry)});
        }
    }
    return out;
}
