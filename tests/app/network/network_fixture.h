/*
 * A test passes node() and edge() results to network(), which moves them into one JSON reply
 * holding the arrays "nodes" and "edges" in the order given. Fixture adds a single call to the
 * construction of its base and is otherwise used just like it. signUp() talks to a running service
 * instead of a scripted reply, and shot() keeps the pictures of these tests in one folder.
 */
#pragma once

// Shared pieces of the network view tests: the people fixture with the
// network openers installed, and builders of network and path replies.

#include "../people/people_fixture.h"

#include "providers/auth_provider.h"
#include "screens/network/network_views_wiring.h"
#include "server_process.h"

#include <stdexcept>

namespace Network {

using namespace People;

struct Fixture : People::Fixture {
    explicit Fixture(const QString &baseUrl, QSize size = {900, 720})
        : People::Fixture(baseUrl, size)
    {
        installNetworkViews(context);
    }
};

inline Json node(const QString &id, const QString &name, int distance = 2, const QString &company = {},
                 const QString &phone = {})
{
    Json n = Json::object();
    n["id"] = id.toStdString();
    n["name"] = name.toStdString();
    n["distance"] = distance;
    // An empty company or phone leaves its key out, while edge() writes null for an empty type or
    // label.
    if (!company.isEmpty())
        n["company"] = company.toStdString();
    if (!phone.isEmpty())
        n["phone"] = phone.toStdString();
    return n;
}

inline Json edge(const QString &from, const QString &to, const QString &type = {}, const QString &label = {},
                 bool directed = false)
{
    Json e = Json::object();
    e["from"] = from.toStdString();
    e["to"] = to.toStdString();
    e["type"] = type.isEmpty() ? Json() : Json(type.toStdString());
    e["label"] = label.isEmpty() ? Json() : Json(label.toStdString());
    e["directed"] = directed;
    return e;
}

inline Json network(std::vector<Json> nodes, std::vector<Json> edges)
{
    Json out = Json::object();
    // Created before the loop, so no nodes gives [] rather than null; the same holds for the
    // edges.
    out["nodes"] = Json::array();
    for (Json &n : nodes)
        out["nodes"].push_back(std::move(n));
    out["edges"] = Json::array();
    for (Json &e : edges)
        out["edges"].push_back(std::move(e));
    return out;
}

// A new user signed up on the reference service: token and user id.
struct SignedIn {
    QString token;
    QString userId;
};
inline SignedIn signUp(const QString &baseUrl, const QString &name)
{
    AuthProvider auth;
    auth.setBaseUrl(baseUrl);
    TestWait::await(auth.login(name, QStringLiteral("secret123")));
    // Throwing here stops the test before token() is dereferenced below, which needs a value.
    if (!auth.isLoggedIn())
        throw std::runtime_error("sign-up failed");
    return {*auth.token(), auth.userId()};
}

// Look-at-it shots under <shots>/network.
inline bool shot(QWidget *widget, const QString &name)
{
    return ScreenTest::saveShot(widget, QStringLiteral("network"), name);
}

} // namespace Network
