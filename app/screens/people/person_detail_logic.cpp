/*
 * Converts between the JSON maps of persons and relations and the values the editor shows and
 * sends. Map members are read through member(), which treats absent and null alike, so the other
 * functions need no check for missing keys. Contacts are read by buildContacts() and written twice
 * by saveFields(), as a full list and as four single columns. Nothing is kept between calls except
 * constant tables.
 */
#include "screens/people/person_detail_logic.h"

#include "utils/relation_meta.h"

namespace PersonDetailLogic {

// Returns a reference into `object` or to one shared null, so the result must not outlive the map
// it came from.
const Json &member(const Json &object, const char *key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

const QList<ContactType> &contactTypes()
{
    static const QList<ContactType> types{
        {QStringLiteral("phone"), QStringLiteral("手机"), QStringLiteral("请输入手机号")},
        {QStringLiteral("landline"), QStringLiteral("固话"), QStringLiteral("请输入固定电话")},
        {QStringLiteral("wechat"), QStringLiteral("微信"), QStringLiteral("请输入微信号")},
        {QStringLiteral("email"), QStringLiteral("邮箱"), QStringLiteral("请输入邮箱")},
        {QStringLiteral("qq"), QStringLiteral("QQ"), QStringLiteral("请输入QQ号")},
        {QStringLiteral("address"), QStringLiteral("地址"), QStringLiteral("请输入地址")},
    };
    return types;
}

QString chooserType(const QString &type)
{
    for (const ContactType &t : contactTypes()) {
        if (t.type == type)
            return type;
    }
    return QStringLiteral("phone");
}

QString contactHint(const QString &type)
{
    for (const ContactType &t : contactTypes()) {
        if (t.type == type)
            return t.hint;
    }
    return QStringLiteral("请输入内容");
}

// The whole text is compared in lower case, the pieces only with "[]" and "{}". So "NULL" gives no
// tags, while "a, ,null,[]" gives "a" and "null".
QStringList parseTagText(const QString &text)
{
    const QString t = text.trimmed();
    const QString lower = t.toLower();
    if (t.isEmpty() || lower == QLatin1String("[]") || lower == QLatin1String("{}") || lower == QLatin1String("null"))
        return {};
    QStringList out;
    for (const QString &piece : t.split(QLatin1Char(','))) {
        const QString p = piece.trimmed();
        if (p.isEmpty() || p == QLatin1String("[]") || p == QLatin1String("{}"))
            continue;
        out << p;
    }
    return out;
}

QStringList parseTags(const Json &tags)
{
    return parseTagText(fieldAsString(tags));
}

QList<ContactEntry> buildContacts(const std::optional<Json> &person)
{
    QList<ContactEntry> out;
    if (!person)
        return out;
    const Json &contacts = member(*person, "contacts");
    // A non-empty list wins outright: the single columns are not read even if its values are all
    // blank. List values are kept untrimmed; contactsToLegacy() and contactsToSend() trim them
    // later.
    if (contacts.is_array() && !contacts.empty()) {
        for (const Json &element : contacts) {
            if (element.is_object()) {
                QString type = jStr(member(element, "type")).toLower();
                if (type.isEmpty())
                    type = QStringLiteral("phone");
                out.append({type, jStr(member(element, "value"))});
            } else {
                out.append({QStringLiteral("phone"), jStr(element)});
            }
        }
        return out;
    }
    for (const char *key : {"phone", "email", "wechat", "address"}) {
        const QString value = jStr(member(*person, key)).trimmed();
        if (!value.isEmpty())
            out.append({QString::fromLatin1(key), value});
    }
    return out;
}

LegacyColumns contactsToLegacy(const QList<ContactEntry> &contacts)
{
    // Blank entries are passed over: phone " " followed by phone "123" gives "123". Types without
    // a column, such as landline and qq, reach the save only through contactsToSend().
    const auto first = [&contacts](const char *type) {
        for (const ContactEntry &e : contacts) {
            if (e.type == QLatin1String(type) && !e.value.trimmed().isEmpty())
                return e.value.trimmed();
        }
        return QString();
    };
    // Filled by position: all four are strings, so a changed order in LegacyColumns would still
    // compile and mix them up.
    return {first("phone"), first("email"), first("wechat"), first("address")};
}

Json contactsToSend(const QList<ContactEntry> &contacts)
{
    // Made an array at once so that no entries yield [] and not null.
    Json list = Json::array();
    for (const ContactEntry &e : contacts) {
        const QString value = e.value.trimmed();
        if (value.isEmpty())
            continue;
        QString type = e.type.toLower();
        if (type.isEmpty())
            type = QStringLiteral("phone");
        list.push_back(Json{{"type", type.toStdString()}, {"value", value.toStdString()}});
    }
    return list;
}

int parseValueScore(const QString &text)
{
    bool ok = false;
    // "85" gives 85 and "-5" gives -5, as no range is applied; "", "8.5" and numbers too large for
    // an int give 0.
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

PersonFields saveFields(const EditorValues &v)
{
    const LegacyColumns legacy = contactsToLegacy(v.contacts);
    PersonFields f;
    f.name = v.name;
    f.company = v.company;
    f.title = v.title;
    f.notes = v.notes;
    f.phone = legacy.phone;
    f.email = legacy.email;
    f.wechat = legacy.wechat;
    f.address = legacy.address;
    f.contacts = contactsToSend(v.contacts);
    f.myRelationType = v.relationType.trimmed().isEmpty() ? kDefaultRelationType : v.relationType;
    f.valueScore = parseValueScore(v.valueScore);
    f.tags = v.tags.join(QLatin1Char(','));
    return f;
}

Json pendingRelation(const QString &relatedPersonId, const QString &type, const QString &label, qint64 nowMicros)
{
    Json r = Json::object();
    r["id"] = "pending_" + std::to_string(nowMicros);
    // The person being edited has no id yet; otherPersonId() matches this null with an empty
    // personId.
    r["person_id"] = nullptr;
    r["related_person_id"] = relatedPersonId.toStdString();
    r["relation_type"] = type.toStdString();
    r["relation_label"] = label.toStdString();
    r["importance"] = nullptr;
    return r;
}

QList<RelationStat> relationStats(const std::vector<Json> &relations)
{
    QHash<QString, int> counts;
    for (const Json &r : relations) {
        const Json &type = member(r, "relation_type");
        const QString key = type.is_null() ? QStringLiteral("other") : jStr(type);
        counts[key] += 1;
    }
    QList<RelationStat> out;
    for (const char *type : {"friend", "colleague", "relative", "classmate", "client", "partner", "referrer", "other"}) {
        const QString t = QString::fromLatin1(type);
        // value() gives 0 for a type that was not counted. Types outside the list were counted
        // above but are dropped here, so the reported counts can add up to less than the number of
        // relations.
        const int n = counts.value(t);
        if (n > 0)
            out.append({t, relationEdgeLabel(t), n, relationEdgeColor(t)});
    }
    return out;
}

QString otherPersonId(const Json &relation, const QString &personId)
{
    const Json &from = member(relation, "person_id");
    const QString fromId = from.is_null() ? QString() : jStr(from);
    // A null person_id stands for the unsaved person, whose id is empty. Seen from "7", a relation
    // from 7 to 9 gives "9", and so does one from 9 to 7.
    const bool fromIsThis = from.is_null() ? personId.isEmpty() : fromId == personId;
    const Json &other = fromIsThis ? member(relation, "related_person_id") : from;
    return other.is_null() ? QString() : jStr(other);
}

QString relationRowText(const Json &relation, const QString &personId, const QHash<QString, QString> &names)
{
    const QString other = otherPersonId(relation, personId);
    const auto it = other.isEmpty() ? names.constEnd() : names.constFind(other);
    const QString name = it == names.constEnd() ? QStringLiteral("已删除联系人") : *it;
    const Json &labelValue = member(relation, "relation_label");
    const QString label = labelValue.is_null() ? QString() : jStr(labelValue);
    const Json &typeValue = member(relation, "relation_type");
    const std::optional<QString> type = typeValue.is_null() ? std::nullopt : std::optional<QString>(jStr(typeValue));
    return name + QStringLiteral(" · ") + (label.isEmpty() ? relationEdgeLabel(type) : label);
}

QString relationWeightText(const Json &relation)
{
    const Json &importance = member(relation, "importance");
    // A number stored as text does not count. The empty result makes relationRow() leave the
    // weight out.
    if (!importance.is_number())
        return {};
    return QStringLiteral("权重 ") + jsonTextForm(importance);
}

} // namespace PersonDetailLogic
