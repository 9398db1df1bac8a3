/*
 * Keeps the route table and picks a route for a method and a path. Patterns and request paths are
 * cut by the same splitPath, so matching compares two lists of decoded segments. bodyLimitFor goes
 * through match as well, so both follow the same precedence.
 */
#include "http/router.h"

#include <QUrl>

namespace srv {

namespace {

bool isPlaceholder(const QString &segment)
{
    return segment.size() >= 2 && segment.startsWith(u'{') && segment.endsWith(u'}');
}

} // namespace

QStringList splitPath(const QByteArray &encodedPath)
{
    QStringList out;
    for (const QByteArray &part : encodedPath.split('/')) {
        // Decoding comes after the split, so an encoded slash stays inside its segment: "/a%2Fb"
        // is the single segment "a/b".
        if (!part.isEmpty())
            out << QUrl::fromPercentEncoding(part);
    }
    return out;
}

void Router::add(const QByteArray &method, const QString &pattern, Handler handler,
                 RouteOptions options)
{
    Route route;
    route.method = method;
    route.segments = splitPath(pattern.toUtf8());
    for (const QString &s : route.segments) {
        if (!isPlaceholder(s))
            ++route.literals;
    }
    route.handler = std::move(handler);
    route.options = options;
    _routes.push_back(std::move(route));
}

Router::Match Router::match(const QByteArray &method, const QStringList &segments) const
{
    Match best;
    for (const Route &route : _routes) {
        if (route.segments.size() != segments.size())
            continue;
        QStringList params;
        bool ok = true;
        for (int i = 0; i < segments.size() && ok; ++i) {
            const QString &want = route.segments.at(i);
            if (isPlaceholder(want))
                params << segments.at(i);
            else
                ok = want == segments.at(i);
        }
        if (!ok)
            continue;
        // Checked after the path, so pathKnown is set only by a route whose path fits. It may be
        // set even though another route was found, so test route first.
        if (route.method != method) {
            best.pathKnown = true;
            continue;
        }
        // Strictly greater, so on a tie the route added first wins: for /a/b, "/a/{x}" and
        // "/{y}/b" both have one literal.
        if (!best.route || route.literals > best.route->literals) {
            // Points into _routes; an add() may move the vector's elements, so a Match must not be
            // kept across one.
            best.route = &route;
            best.params = params;
        }
    }
    return best;
}

qint64 Router::largestBodyLimit() const
{
    // Starts from the default, so the result never falls below it, even with no routes.
    qint64 largest = kDefaultBodyLimit;
    for (const Route &route : _routes)
        largest = std::max(largest, route.options.maxBody);
    return largest;
}

qint64 Router::bodyLimitFor(const QByteArray &method, const QByteArray &target) const
{
    QByteArray path = target;
    // Left in place, the query of "/persons/?x=1" would count as a second segment and the route
    // would be missed.
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    const Match found = match(method, splitPath(path));
    return found.route ? found.route->options.maxBody : kUnknownRouteBodyLimit;
}

} // namespace srv
