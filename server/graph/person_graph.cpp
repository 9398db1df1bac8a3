/*
 * Stores each relation under both of its persons and answers distance and path questions by
 * breadth-first search. Edges are added first; the searches only read the links and keep their own
 * queue and visited set. A person is marked when first discovered, not when taken from the queue,
 * so cycles end and the first distance found is the shortest.
 */
#include "graph/person_graph.h"

#include <deque>

namespace srv {

// A relation of a person to themselves is dropped, as it can shorten no path. Parallel relations
// between two persons are all kept.
void PersonGraph::addEdge(int index, const QString &from, const QString &to)
{
    if (from == to)
        return;
    _links[from].push_back({to, index});
    _links[to].push_back({from, index});
}

std::vector<std::pair<QString, int>> PersonGraph::reachable(const QString &start, int maxSteps) const
{
    std::vector<std::pair<QString, int>> order;
    QHash<QString, int> seen;
    std::deque<QString> queue;
    seen.insert(start, 0);
    order.emplace_back(start, 0);
    queue.push_back(start);
    while (!queue.empty()) {
        const QString current = queue.front();
        queue.pop_front();
        const int steps = seen.value(current);
        // Persons at the limit are listed but not expanded. With A-B and B-C, start A and maxSteps
        // 1 give A 0 and B 1, and C stays out. The start is listed even when it has no relations.
        if (steps >= maxSteps)
            continue;
        const auto links = _links.constFind(current);
        if (links == _links.constEnd())
            continue;
        for (const Link &link : *links) {
            if (seen.contains(link.other))
                continue;
            seen.insert(link.other, steps + 1);
            order.emplace_back(link.other, steps + 1);
            queue.push_back(link.other);
        }
    }
    return order;
}

QHash<QString, int> PersonGraph::distancesFromUser(const QSet<QString> &seeds) const
{
    QHash<QString, int> distance;
    std::deque<QString> queue;
    // All seeds enter the queue before the search begins, so each person gets the distance to the
    // nearest seed. With seed A and the chain A-B-C the result is A 1, B 2, C 3.
    for (const QString &seed : seeds) {
        distance.insert(seed, 1);
        queue.push_back(seed);
    }
    while (!queue.empty()) {
        const QString current = queue.front();
        queue.pop_front();
        const int d = distance.value(current);
        const auto links = _links.constFind(current);
        if (links == _links.constEnd())
            continue;
        for (const Link &link : *links) {
            if (!distance.contains(link.other)) {
                distance.insert(link.other, d + 1);
                queue.push_back(link.other);
            }
        }
    }
    return distance;
}

std::optional<std::vector<int>> PersonGraph::shortestPath(const QString &from, const QString &to) const
{
    if (from == to)
        return std::vector<int>{};
    QHash<QString, Link> cameFrom;   // person -> (previous person, edge)
    std::deque<QString> queue{from};
    QSet<QString> seen{from};
    while (!queue.empty()) {
        const QString current = queue.front();
        queue.pop_front();
        const auto links = _links.constFind(current);
        if (links == _links.constEnd())
            continue;
        for (const Link &link : *links) {
            if (seen.contains(link.other))
                continue;
            seen.insert(link.other);
            cameFrom.insert(link.other, {current, link.edge});
            // Stopping at the first discovery is enough, because breadth-first order reaches
            // persons by rising distance.
            if (link.other == to) {
                std::vector<int> chain;
                QString at = to;
                // Walks back from the target, putting each edge in front. For edge 0 as A-B and
                // edge 1 as B-C, the path from A to C grows as [1], then [0, 1].
                while (at != from) {
                    const Link step = cameFrom.value(at);
                    chain.insert(chain.begin(), step.edge);
                    at = step.other;
                }
                return chain;
            }
            queue.push_back(link.other);
        }
    }
    return std::nullopt;
}

} // namespace srv
