#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace srv {

// The user's persons as an undirected graph whose edges are their relations.
// Pure data and breadth-first searches, so the answers of the network and
// path endpoints can be tested without a database.
class PersonGraph
{
public:
    struct Edge
    {
        int index;        // the caller's index of the relation
        QString from;     // person_id
        QString to;       // related_person_id
    };

    void addEdge(int index, const QString &from, const QString &to);

    // Steps from `start` to every person within `maxSteps` (start included
    // with 0), in the order they are reached.
    std::vector<std::pair<QString, int>> reachable(const QString &start, int maxSteps) const;

    // Steps from the user: every seed is 1 step away (a person the user filed
    // under a relation type), a seed's related persons 2, and so on. Persons
    // no seed reaches are absent.
    QHash<QString, int> distancesFromUser(const QSet<QString> &seeds) const;

    // A shortest chain of relations from `from` to `to`: the edge indexes in
    // chain order (empty when from == to), or nothing when there is none.
    // Among chains of equal length the one found first in edge order wins.
    std::optional<std::vector<int>> shortestPath(const QString &from, const QString &to) const;

private:
    struct Link
    {
        QString other;
        int edge;
    };
    QHash<QString, std::vector<Link>> _links;
};

} // namespace srv
