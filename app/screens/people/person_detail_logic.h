#pragma once

#include "controls/phone_dialer.h"
#include "models/json.h"
#include "models/person.h"
#include "services/person_service.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The rules of the person editor that do not need a widget: contact entries
// and their legacy columns, tags, the value score, the relation statistics
// and rows, pending relations and the values a save sends.
namespace PersonDetailLogic {

inline const QString kDefaultRelationType = QStringLiteral("我的联系人");

struct ContactType {
    QString type;
    QString label;
    QString hint;
};
// "phone", "landline", "wechat", "email", "qq", "address" in this order.
const QList<ContactType> &contactTypes();
// The type the chooser shows: the type itself when known, else "phone".
QString chooserType(const QString &type);
// The input hint of a type ("请输入内容" for unknown types).
QString contactHint(const QString &type);

// Tags of the stored `tags` value (a list is joined with ", " first): none
// for "", "[]", "{}", "null" (any case); otherwise split at ",", trimmed,
// empty pieces and "[]"/"{}" dropped.
QStringList parseTags(const Json &tags);
QStringList parseTagText(const QString &text);

// The contact entries of a person map: its non-empty `contacts` list, else
// the single columns phone, email, wechat, address (trimmed, non-empty).
QList<ContactEntry> buildContacts(const std::optional<Json> &person);

struct LegacyColumns {
    QString phone;
    QString email;
    QString wechat;
    QString address;
};
// The first non-blank entry of each of the four types (trimmed).
LegacyColumns contactsToLegacy(const QList<ContactEntry> &contacts);
// The entries with a non-blank value, as {type (lower case, "phone" when
// empty), value (trimmed)}.
Json contactsToSend(const QList<ContactEntry> &contacts);

// The value score text as a decimal integer, 0 when it does not read.
int parseValueScore(const QString &text);

// What a save sends (name, company, title and notes as typed).
struct EditorValues {
    QString name;
    QString company;
    QString title;
    QString notes;
    QString valueScore;
    QString relationType;
    QStringList tags;
    QList<ContactEntry> contacts;
};
PersonFields saveFields(const EditorValues &values);

// A relation added to a person that is not saved yet.
Json pendingRelation(const QString &relatedPersonId, const QString &type, const QString &label, qint64 nowMicros);

struct RelationStat {
    QString type;
    QString label;
    int count = 0;
    QColor color;
};
// Counts by relation_type (absent -> "other"); only the eight edge types
// friend … other are reported, in that order.
QList<RelationStat> relationStats(const std::vector<Json> &relations);

// The person at the other end of a relation as seen from `personId`.
QString otherPersonId(const Json &relation, const QString &personId);
// name · (label, else relationEdgeLabel(type)); "已删除联系人" for an
// unknown person.
QString relationRowText(const Json &relation, const QString &personId, const QHash<QString, QString> &names);
// "权重 N" when importance is a number, else empty.
QString relationWeightText(const Json &relation);

// The number to dial (the dialler's own rule).
using PhoneDialer::dialNumber;

// A member of a JSON object, null when absent or not an object.
const Json &member(const Json &object, const char *key);

} // namespace PersonDetailLogic
