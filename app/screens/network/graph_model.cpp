/*
 * Turns a network reply in JSON into the nodes, edges and short texts a relationship graph is
 * drawn from. build() fills the node list first and keeps a table from id to list position,
 * because edges refer to nodes by position. It passes reply edge types through edgeValue() before
 * filtering them or collecting unknown ones as extra types. filterChoices() joins those extra
 * types to the built-in values, and legendEntries() narrows that list by the filter. JSON is read
 * through field(), which turns a missing key or a wrong shape into null instead of failing.
 */
#include "screens/network/graph_model.h"

#include "models/enums.h"
#include "utils/relation_meta.h"

#include <QHash>

namespace GraphModel {

namespace {

const QString kOther = QStringLiteral("other");
const QString kMyRelation = QStringLiteral("my_relation");

// Returns a reference into `object`, or to one shared static null, so nothing is copied. The
// result must not outlive `object`: calling this on a temporary and keeping the reference would
// leave it dangling.
const Json &field(const Json &object, const char *key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// An id as text; empty for none, an empty text or anything but a text or
// a number.
QString idText(const Json &value)
{
    if (value.is_string() || value.is_number())
        return jStr(value);
    return {};
}

bool isEdgeValue(const QString &type)
{
    return RelationEdgeType::tryParse(type).has_value();
}

} // namespace

Me meFromUser(const std::optional<Json> &user)
{
    Me me{QStringLiteral("me"), QStringLiteral("我")};
    if (!user || !user->is_object())
        return me;
    const QString id = idText(field(*user, "id"));
    if (!id.isEmpty())
        me.id = id;
    if (const auto name = jStrOrNull(field(*user, "name")))
        me.name = *name;
    else if (const auto username = jStrOrNull(field(*user, "username")))
        me.name = *username;
    return me;
}

QString edgeValue(const std::optional<QString> &type)
{
    if (!type || type->isEmpty())
        return kOther;
    // Values are tried before labels, so a text that is already an edge value is returned without
    // a label search.
    if (isEdgeValue(*type))
        return *type;
    for (const auto &[value, label] : kRelationEdgeLabels()) {
        if (label == *type)
            return value;
    }
    return *type;
}

QColor edgeColor(const QString &type)
{
    return relationEdgeColor(type);
}

QString edgeText(const Edge &edge)
{
    if (!edge.label.isEmpty())
        return edge.label;
    return relationEdgeLabel(edge.type);
}

Graph build(const Json &reply, const Me &me, const QString &centreId, const QString &centreName,
            const QString &myType, const TypeFilter &filter)
{
    Graph graph;
    // Maps an id to its position in graph.nodes. `add` takes the position before the push, when
    // the list size equals the new node's place, and nodes are not reordered or removed later, so
    // the positions in the edges stay valid.
    QHash<QString, int> index;
    const auto add = [&](Node node) {
        index.insert(node.id, int(graph.nodes.size()));
        graph.nodes.push_back(std::move(node));
    };

    // The maps made here use the keys of a reply node, so distanceText() can read them too:
    // distance 0 gives "我", and 1, set below for an added centre, gives "直接关系".
    Json meData = Json::object();
    meData["id"] = me.id.toStdString();
    meData["name"] = me.name.toStdString();
    meData["distance"] = 0;
    // This node must come first: the user's edge below names position 0 outright. Having its id in
    // the index also makes the loop skip the user's own node in the reply.
    add(Node{me.id, me.name, std::nullopt, true, false, std::move(meData)});

    const Json &replyNodes = field(reply, "nodes");
    if (replyNodes.is_array()) {
        for (const Json &n : replyNodes) {
            const QString id = idText(field(n, "id"));
            if (id.isEmpty() || index.contains(id))
                continue;
            Node node;
            node.id = id;
            node.name = jStr(field(n, "name"), QStringLiteral("?"));
            if (const Json &company = field(n, "company"); !company.is_null())
                node.company = jStr(company);
            node.isCentre = id == centreId;
            node.data = n;
            add(std::move(node));
        }
    }
    // After this the centre has an entry in any case. Without it index.value() below would return
    // 0 for an unknown id and the edge would lead from the user back to the user.
    if (!index.contains(centreId)) {
        Json data = Json::object();
        data["id"] = centreId.toStdString();
        data["name"] = centreName.toStdString();
        data["distance"] = 1;
        add(Node{centreId, centreName, std::nullopt, false, true, std::move(data)});
    }

    // Added before the filter is looked at, so this edge stays whatever types are chosen.
    graph.edges.push_back(Edge{0, index.value(centreId), kMyRelation,
                               myType.isEmpty() ? QStringLiteral("联系人") : myType, false});

    const Json &replyEdges = field(reply, "edges");
    if (!replyEdges.is_array())
        return graph;
    for (const Json &e : replyEdges) {
        const QString type = edgeValue(jStrOrNull(field(e, "type")));
        // Collected ahead of the filter test. If it came after, hiding a type would also drop its
        // name from extraTypes, and with it the chip that brings the type back.
        if (!isEdgeValue(type) && !graph.extraTypes.contains(type))
            graph.extraTypes.append(type);
        if (filter && !filter->contains(type))
            continue;
        const QString from = idText(field(e, "from"));
        const QString to = idText(field(e, "to"));
        if (from == me.id || to == me.id)
            continue;
        const auto f = index.constFind(from);
        const auto t = index.constFind(to);
        if (f == index.cend() || t == index.cend())
            continue;
        graph.edges.push_back(Edge{f.value(), t.value(), type, jStr(field(e, "label")),
                                   jBool(field(e, "directed"))});
    }
    return graph;
}

// Counts the edges as the reply holds them, before build() applies the filter and leaves some out.
bool hasRelations(const Json &reply, const QString &myType)
{
    if (!myType.isEmpty())
        return true;
    const Json &edges = field(reply, "edges");
    return edges.is_array() && !edges.empty();
}

QStringList filterChoices(const QStringList &extraTypes)
{
    QStringList out;
    for (const auto &[value, color] : kRelationEdgeColors())
        out.append(value);
    out.append(extraTypes);
    return out;
}

QStringList legendEntries(const QStringList &extraTypes, const TypeFilter &filter)
{
    QStringList out;
    for (const QString &value : filterChoices(extraTypes)) {
        // "my_relation" is left out just while no filter is set; a filter that contains it puts it
        // in the legend.
        if (filter ? filter->contains(value) : value != kMyRelation)
            out.append(value);
    }
    return out;
}

TypeFilter filterFromSelection(const QStringList &choices, const QSet<QString> &selected)
{
    QSet<QString> kept;
    for (const QString &choice : choices) {
        if (selected.contains(choice))
            kept.insert(choice);
    }
    // Comparing a set with a list relies on the choices being distinct. With three choices all
    // selected, kept holds 3 and the filter is dropped; a repeated choice would leave the set
    // smaller than the list. Selected names that are not among the choices do not count.
    if (kept.isEmpty() || kept.size() == choices.size())
        return std::nullopt;
    return kept;
}

QString leadingChars(const QString &text, int count)
{
    int end = 0;
    // `end` counts UTF-16 units while `taken` counts characters. For an emoji of two units
    // followed by "ab" and a count of 2, end goes 0, 2, 3, which gives the emoji and "a". A high
    // surrogate in the last place counts as one unit, so end cannot pass the text's size.
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

namespace {
int charCount(const QString &text)
{
    int n = 0;
    // Steps over surrogate pairs by the same rule as leadingChars(), so discText() measures and
    // cuts a name in the same characters.
    for (int i = 0; i < text.size(); ++i, ++n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ++i;
    }
    return n;
}
} // namespace

QString discText(const Node &node)
{
    if (node.isMe)
        return QStringLiteral("我");
    if (node.isCentre)
        return node.name.isEmpty() ? QStringLiteral("?") : leadingChars(node.name, 1);
    return charCount(node.name) <= 3 ? node.name : leadingChars(node.name, 2);
}

QString distanceText(const Json &data)
{
    const Json &value = field(data, "distance");
    if (value.is_null())
        return {};
    const std::optional<double> d = jDoubleOrNull(value);
    if (!d)
        return {};
    // The cast cuts off the fraction, so 1.9 reads as 1 and 0.5 as 0.
    const int n = int(*d);
    if (n == 0)
        return QStringLiteral("我");
    if (n == 1)
        return QStringLiteral("直接关系");
    return QString::number(n) + QStringLiteral(" 度关系");
}

QString scoreText(const Json &data)
{
    const Json &value = field(data, "value_score");
    if (value.is_null())
        return {};
    const QString text = jStr(value);
    return text.isEmpty() ? QString() : text + QStringLiteral("/100");
}

} // namespace GraphModel
