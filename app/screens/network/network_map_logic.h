#pragma once

#include "models/person.h"

#include <QColor>
#include <QList>
#include <QString>

// The network map without widgets: persons grouped by the relation type the
// user filed them under.
namespace NetworkMapLogic {

inline const QString kUngrouped = QStringLiteral("未分类");

struct Group {
    QString name;
    QList<Person> persons;
};

// The group of a person: its `my_relation_type` as text (not trimmed), or
// "未分类" when absent or empty.
QString groupName(const Person &person);
// The persons grouped in list order: first the built-in relation types that
// have persons (in built-in order), then every other group in the order its
// name was first met ("未分类" among them).
QList<Group> group(const QList<Person> &persons);
// The second line of a person row: the company, else the phone; empty when
// the person has neither.
QString secondLine(const Person &person);
// The name as a row shows it ("?" when absent or empty) and its disc text.
QString shownName(const Person &person);
QColor groupColor(const QString &name);
QString groupIcon(const QString &name);

} // namespace NetworkMapLogic
