#pragma once

#include "models/json.h"
#include "models/person.h"

#include <QColor>
#include <QList>
#include <QString>

// What the path screen shows, without widgets.
namespace PathLogic {

// The persons that may be chosen as target: all but the start person and
// those marked inactive, in list order.
QList<Person> candidates(const QList<Person> &persons, const QString &startId);
// The candidates whose name contains `text`, ignoring letter case; all for
// an empty text.
QList<Person> filtered(const QList<Person> &candidates, const QString &text);

// The badge of step `index` of a chain of `count` persons: "发起人" (blue)
// for the first, "目标人" (green) for the last, otherwise "#<index + 1>"
// (grey). A chain of one shows "发起人".
struct Badge {
    QString text;
    QColor color;
};
Badge badge(int index, int count);

// The relation pill of a path edge: its type as an edge value ("朋友" read
// as "friend", none as "other"), and its text: the label, else the type's
// label, else the type's own text, else "关系".
struct Pill {
    QString type;
    QString text;
    QColor color;
};
Pill pill(const Json &edge);

// "发现 <n> 层关系链路".
QString headerText(int edgeCount);
// The first character of a name; empty for an empty name.
QString initial(const QString &name);

} // namespace PathLogic
