#pragma once

#include "models/json.h"

#include <QColor>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The relationship graph as the graph screen draws it, built from the
// service's network reply without widgets (tests and benchmarks call these
// directly).
namespace GraphModel {

struct Node {
    QString id;
    QString name;
    std::optional<QString> company;
    bool isMe = false;
    bool isCentre = false;
    // The reply node, or the map made here for "me" and a missing centre.
    Json data;
};

struct Edge {
    int from = -1;      // index into Graph::nodes
    int to = -1;
    QString type;       // relation-edge value, or a type name the user made
    QString label;      // may be empty
    bool directed = false;
};

struct Graph {
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    // Type names of the reply's edges that are no relation-edge value (the
    // user's own types, "驴友"), in first-met order, whatever the filter.
    QStringList extraTypes;
};

// The signed-in user as the graph shows it: id as text or "me"; the
// `name`, else `username`, else "我".
struct Me {
    QString id;
    QString name;
};
Me meFromUser(const std::optional<Json> &user);

// The edge value of a relation type: none or empty gives "other"; a name
// equal to the label of a relation-edge value ("朋友") gives that value
// ("friend"); anything else stays as it is.
QString edgeValue(const std::optional<QString> &type);
// Colour of an edge type (the colour of "other" for names of the user's own).
QColor edgeColor(const QString &type);
// What an edge shows: its label, else its type's label, else the type.
QString edgeText(const Edge &edge);

// Which types the graph shows: none for all, otherwise the set of
// relation-edge values (and names of the user's own) kept.
using TypeFilter = std::optional<QSet<QString>>;

// Builds the graph from a network reply: "me" first, then the reply's nodes
// (without "me", without nodes lacking an id, each id once), the centre
// person added when the reply lacks it. Edges: the user's edge to the
// centre first (type "my_relation", label `myType` or "联系人"), then the
// reply's edges whose type passes the filter, leaving out edges that touch
// the user (the user's edge is the program's own) and edges whose ends are
// not nodes. A reply that is no object or has no lists gives just the two
// persons.
Graph build(const Json &reply, const Me &me, const QString &centreId, const QString &centreName,
            const QString &myType, const TypeFilter &filter);

// Whether the graph screen has something to draw: a type for the centre
// person, or any edge in the reply.
bool hasRelations(const Json &reply, const QString &myType);

// The chips of the type filter: every relation-edge value, then the
// graph's own names.
QStringList filterChoices(const QStringList &extraTypes);
// The legend: every relation-edge value except "my_relation", then the
// graph's own names; with a filter set, only the chosen ones (same order).
QStringList legendEntries(const QStringList &extraTypes, const TypeFilter &filter);
// The filter the chooser's selection gives: none when every chip or no
// chip is selected, otherwise the selected ones.
TypeFilter filterFromSelection(const QStringList &choices, const QSet<QString> &selected);

// Texts of a node disc: "我" for me, the name's first character (or "?")
// for the centre person; others their name when it has at most three
// characters, otherwise its first two.
QString discText(const Node &node);
// The node card's "关系度": "我" for 0, "直接关系" for 1, "<n> 度关系"
// otherwise; empty when the data holds no distance.
QString distanceText(const Json &data);
// The card's "价值分": "<score>/100", empty when the data holds none.
QString scoreText(const Json &data);
// The first `count` characters of `text` (whole code points).
QString leadingChars(const QString &text, int count);

} // namespace GraphModel
