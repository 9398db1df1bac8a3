// Relations between the user's persons, the network around a person and the
// chain of relations between two persons.

#include "routes/routes.h"
#include "routes/route_support.h"

#include "auth/secrets.h"
#include "graph/person_graph.h"
#include "http/json_input.h"
#include "store/record_store.h"

namespace srv::Routes {

namespace {

using namespace JsonInput;

const TableSpec &relations()
{
    return RecordTables::get(RecordTables::kPersonRelation);
}

const TableSpec &persons()
{
    return RecordTables::get(RecordTables::kPersons);
}

Response listRelations(Request &request)
{
    const QString personId = request.queryValue(QStringLiteral("person_id")).trimmed();
    // The same spec names the selected columns and reads the rows back, so both uses have to stay
    // on one table.
    const TableSpec &table = relations();
    QString sql = QStringLiteral("SELECT %1 FROM person_relation WHERE user_id = ? AND is_active = 1")
                      .arg(table.selectList());
    QVariantList args{request.userId()};
    if (!personId.isEmpty()) {
        // The person may stand at either end of a relation, so the id is compared with both
        // columns and bound twice. Without a person_id the query covers the user's whole set.
        sql += QStringLiteral(" AND (person_id = ? OR related_person_id = ?)");
        args << personId << personId;
    }
    // With more than 5000 matches the oldest 5000 are answered, and nothing in the answer shows
    // that the list was cut.
    sql += QStringLiteral(" ORDER BY created_at, id LIMIT 5000");
    const SqlResult rows = request.database().exec(sql, args);
    Json list = Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i)
        list.push_back(RecordCodec::rowToJson(table, rows, i));
    return Response::json(list);
}

Response createRelation(Request &request)
{
    const Json body = request.jsonObject();
    const QString personId = requiredText(body, "person_id", QStringLiteral("联系人")).trimmed();
    const QString relatedId = requiredText(body, "related_person_id", QStringLiteral("关联人")).trimmed();
    const QString type = requiredText(body, "relation_type", QStringLiteral("关系类型")).trimmed();
    checkLength(type, 50, QStringLiteral("关系类型"));
    const QString label = optText(body, "relation_label").value_or(QString()).trimmed();
    checkLength(label, 100, QStringLiteral("关系说明"));
    // Compared after trimming, so an id with a space before it still counts as the same person.
    if (personId == relatedId)
        throw HttpError(400, QStringLiteral("不能与自己建立关系"));

    Json fields = Json::object();
    for (const ColumnSpec &column : relations().fields) {
        const auto it = body.find(column.name.toStdString());
        if (it != body.end())
            fields[column.name.toStdString()] = *it;
    }
    // These four replace what the loop copied from the body and must come after it, or the
    // untrimmed texts would be stored. A missing label becomes an empty text here.
    fields["person_id"] = personId.toStdString();
    fields["related_person_id"] = relatedId.toStdString();
    fields["relation_type"] = type.toStdString();
    fields["relation_label"] = label.toStdString();
    const FieldValues values = RecordCodec::fieldValues(relations(), fields);

    UserWrite write(request.database(), request.userId());
    RecordStore people(request.database(), persons());
    // Both ends must be found among this user's persons, or a relation could point at a stranger's
    // record. The lookup sits inside the write, next to the insert that depends on it.
    if (!people.find(request.userId(), personId) || !people.find(request.userId(), relatedId))
        throw HttpError(404, QStringLiteral("联系人不存在"));
    const QString id = Secrets::newId();
    RecordStore store(request.database(), relations());
    store.insert(request.userId(), id, values, true, write.clock().next(relations()));
    write.commit();
    return Response::json(*store.find(request.userId(), id));
}

Response deleteRelation(Request &request)
{
    const QString id = request.param(0);
    // No extra check is passed, so a relation can be deleted whenever it is found among the user's
    // own.
    RouteSupport::softDeleteOwnRecord(request, relations(), id, HttpError(404, QStringLiteral("关系不存在")));
    return Response::json(RouteSupport::deletedAnswer(id));
}

// The user's active persons and the active relations between them: the
// whole graph, since a distance from the user may run through any of it,
// but only the columns the network and the path answer with (a person's
// notes, contacts and tags stay in the database; a path reads its few
// persons whole).
struct Network
{
    QHash<QString, Json> persons;   // id -> the columns of a network node
    std::vector<Json> relations;    // the columns of an edge
    // Its edge numbers are positions in `relations`. Removing or reordering entries there after
    // loading would make a path name the wrong relations.
    PersonGraph graph;
};

// Built on the first call and kept for the life of the process. The id is not listed although
// loadNetwork() reads it from the rows, so withFields() has to keep supplying it. A column added
// to the nodes in network() must be added here too.
const TableSpec &nodeColumns()
{
    static const TableSpec spec = persons().withFields(
        {QStringLiteral("name"), QStringLiteral("company"), QStringLiteral("title"), QStringLiteral("phone"),
         QStringLiteral("value_score"), QStringLiteral("my_relation_type")});
    return spec;
}

// These columns and the id are what edgeJson() reads; dropping one here breaks it.
const TableSpec &edgeColumns()
{
    static const TableSpec spec = relations().withFields(
        {QStringLiteral("person_id"), QStringLiteral("related_person_id"), QStringLiteral("relation_type"),
         QStringLiteral("relation_label"), QStringLiteral("is_directed"), QStringLiteral("importance")});
    return spec;
}

Network loadNetwork(Request &request)
{
    Network network;
    SqlConnection &db = request.database();
    const QString userId = request.userId();
    const TableSpec &personTable = nodeColumns();
    // Persons are loaded before relations because the loop over the relations tests both ends
    // against them.
    const SqlResult people = db.exec(
        QStringLiteral("SELECT %1 FROM persons WHERE user_id = ? AND is_active = 1").arg(personTable.selectList()),
        {userId});
    for (std::size_t i = 0; i < people.size(); ++i) {
        Json person = RecordCodec::rowToJson(personTable, people, i);
        network.persons.insert(QString::fromStdString(person["id"].get<std::string>()), std::move(person));
    }
    const TableSpec &relationTable = edgeColumns();
    // The fixed order gives the edges the same numbers from one load to the next as long as the
    // data is unchanged.
    const SqlResult links = db.exec(
        QStringLiteral("SELECT %1 FROM person_relation WHERE user_id = ? AND is_active = 1 ORDER BY created_at, id")
            .arg(relationTable.selectList()),
        {userId});
    for (std::size_t i = 0; i < links.size(); ++i) {
        Json relation = RecordCodec::rowToJson(relationTable, links, i);
        const QString from = QString::fromStdString(relation.value("person_id", std::string()));
        const QString to = QString::fromStdString(relation.value("related_person_id", std::string()));
        // A relation stays active in the table even if one of its persons is not among the loaded
        // ones. Skipping it here guarantees that both ends of an edge in the graph can be looked
        // up in `persons`.
        if (!network.persons.contains(from) || !network.persons.contains(to))
            continue;
        // The size before the push is the position the relation is about to take: the first one
        // kept gets 0, the next 1, and skipped ones use up no number. Pushing first would shift
        // the numbers by one.
        network.graph.addEdge(int(network.relations.size()), from, to);
        network.relations.push_back(std::move(relation));
    }
    return network;
}

// Renames the stored columns to the members of an edge. The relation is const, and reading an
// absent key from a const Json is undefined, so it must come from a row read with edgeColumns().
Json edgeJson(const Json &relation)
{
    Json edge = Json::object();
    edge["id"] = relation["id"];
    edge["from"] = relation["person_id"];
    edge["to"] = relation["related_person_id"];
    edge["type"] = relation["relation_type"];
    edge["label"] = relation["relation_label"];
    edge["weight"] = relation["importance"];
    // A null or any other value that is not a boolean is answered as false, so clients get a
    // boolean here.
    edge["directed"] = relation["is_directed"].is_boolean() ? relation["is_directed"] : Json(false);
    return edge;
}

// A type that is absent, null or just spaces counts as not filed. The persons that pass are the
// starting points for the distances from the user.
bool isFiled(const Json &person)
{
    const auto type = person.find("my_relation_type");
    return type != person.end() && type->is_string()
        && !QString::fromStdString(type->get<std::string>()).trimmed().isEmpty();
}

// Everyone within `depth` relations of the person. Each node's `distance`
// counts steps from the user: a person filed under a relation type is 1 step
// away, their related persons 2, and so on. A person no filed person leads
// to is counted through the person looked at, who is 1 step away then (the
// program draws the user linked to them).
Response network(Request &request)
{
    const QString centre = request.param(0);
    const int depth = int(request.queryInt(QStringLiteral("depth"), 2, 1, 4));
    Network net = loadNetwork(request);
    if (!net.persons.contains(centre))
        throw HttpError(404, QStringLiteral("联系人不存在"));

    QSet<QString> seeds;
    for (auto it = net.persons.cbegin(); it != net.persons.cend(); ++it) {
        if (isFiled(it.value()))
            seeds.insert(it.key());
    }
    const QHash<QString, int> distance = net.graph.distancesFromUser(seeds);
    // The default of 1 applies when no filed person leads to the centre: the centre is then
    // treated as linked to the user directly.
    const int centreDistance = distance.value(centre, 1);
    const auto members = net.graph.reachable(centre, depth);
    QSet<QString> inNetwork;

    Json answer = Json::object();
    answer["center_id"] = centre.toStdString();
    answer["depth"] = depth;
    answer["nodes"] = Json::array();
    for (const auto &[id, steps] : members) {
        inNetwork.insert(id);
        // The [] of a non-const QHash would insert an empty entry for an unknown id. The centre
        // was checked above and edge ends in loadNetwork(), so the lookup finds a loaded person.
        const Json &person = net.persons[id];
        Json node = Json::object();
        node["id"] = id.toStdString();
        node["name"] = person["name"];
        node["company"] = person["company"];
        node["title"] = person["title"];
        node["phone"] = person["phone"];
        node["value_score"] = person["value_score"];
        node["my_relation_type"] = person["my_relation_type"];
        const int throughCentre = centreDistance + steps;
        // The shorter way wins. With the centre at 1, a neighbour one step off gets 2 through it,
        // but stays at 1 if filed too. With no filed person in reach, someone two steps from the
        // centre gets 1 + 2 = 3.
        node["distance"] = distance.contains(id) ? std::min(distance.value(id), throughCentre) : throughCentre;
        node["steps"] = steps;
        answer["nodes"].push_back(std::move(node));
    }
    answer["edges"] = Json::array();
    for (const Json &relation : net.relations) {
        const QString from = QString::fromStdString(relation["person_id"].get<std::string>());
        const QString to = QString::fromStdString(relation["related_person_id"].get<std::string>());
        // A relation leading from an outermost node to a person beyond the depth is left out,
        // since its other end has no node. One between two outermost nodes is kept.
        if (inNetwork.contains(from) && inNetwork.contains(to))
            answer["edges"].push_back(edgeJson(relation));
    }
    return Response::json(answer);
}

// A shortest chain of relations between two of the user's persons, or
// {"path": null}.
Response path(Request &request)
{
    const QString from = request.param(0);
    const QString to = request.param(1);
    Network net = loadNetwork(request);
    if (!net.persons.contains(from) || !net.persons.contains(to))
        throw HttpError(404, QStringLiteral("联系人不存在"));
    Json answer = Json::object();
    // The chain is a list of edge numbers in walking order. Having none is a normal answer with a
    // null path, unlike an unknown person, which is a 404.
    const auto chain = net.graph.shortestPath(from, to);
    if (!chain) {
        answer["path"] = nullptr;
        return Response::json(answer);
    }
    RecordStore people(request.database(), persons());
    // The network holds a few columns per person, so the persons on the path are read again in
    // full. This is a later query than the one behind the graph.
    auto wholePerson = [&](const QString &id) {
        auto person = people.find(request.userId(), id);
        if (!person)   // deleted since the graph was read
            throw HttpError(404, QStringLiteral("联系人不存在"));
        return std::move(*person);
    };
    Json nodes = Json::array();
    Json edges = Json::array();
    QString at = from;
    nodes.push_back(wholePerson(at));
    for (const int index : *chain) {
        const Json &relation = net.relations[std::size_t(index)];
        const QString a = QString::fromStdString(relation["person_id"].get<std::string>());
        const QString b = QString::fromStdString(relation["related_person_id"].get<std::string>());
        // The chain may cross a relation against its stored direction. Standing at A on a relation
        // stored as B to A, a is B and differs from `at`, so the next person is B; stored as A to
        // B, a equals `at` and b is taken.
        const QString next = a == at ? b : a;
        Json edge = edgeJson(relation);
        // Turned to the walking direction, so that edge i leads from node i to node i + 1. The
        // "directed" member keeps its stored value and so says nothing about which way the
        // relation was stored.
        edge["from"] = at.toStdString();
        edge["to"] = next.toStdString();
        edges.push_back(std::move(edge));
        nodes.push_back(wholePerson(next));
        at = next;
    }
    Json result = Json::object();
    result["nodes"] = std::move(nodes);
    result["edges"] = std::move(edges);
    // Counts relations, not persons: a chain over three persons has length 2.
    result["length"] = int(chain->size());
    answer["path"] = std::move(result);
    return Response::json(answer);
}

} // namespace

void addRelationRoutes(Router &router)
{
    router.get(QStringLiteral("/person-relations"), listRelations);
    router.post(QStringLiteral("/person-relations"), createRelation);
    router.del(QStringLiteral("/person-relations/{id}"), deleteRelation);
    router.get(QStringLiteral("/person-relations/network/{id}"), network);
    // path() reads the placeholders by position, {from} as 0 and {to} as 1, so swapping them here
    // reverses the answer.
    router.get(QStringLiteral("/person-relations/path/{from}/{to}"), path);
}

} // namespace srv::Routes
