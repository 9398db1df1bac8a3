// Persons and relations: list pages with relation counts, search, one
// person, create/edit/soft delete, import de-duplication, relations, and the
// network and path on a small fixed graph; on both stores.

#include "server_suite.h"

#include <QSet>
#include <QUrl>
#include <QTest>

namespace {

// A missing, null or non-string member gives "", so tests compare against an expected text and get
// a failure instead of an exception.
QString str(const Json &object, const char *key)
{
    // The checks go from outside in: indexing a const object requires the key, and get requires a
    // string.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

// Names in reply order. Tests that don't care about the order sort the result or look at its size.
QStringList names(const Json &list)
{
    QStringList out;
    for (const Json &item : list)
        out << str(item, "name");
    return out;
}

} // namespace

// Runs the person and relation tests over HTTP on the store it is built with. One server serves
// all slots, and each slot registers its own user, so list sizes such as 55 or 4 hold whatever the
// other slots have stored.
class TestPersonContract : public QObject
{
    Q_OBJECT
public:
    explicit TestPersonContract(Store store) : _store(store) {}

private:
    Store _store;
    // Started in initTestCase and stopped in cleanupTestCase; requests make sense only in between.
    ServerUnderTest _server;
    ApiTestClient &api() { return _server.api(); }

private slots:
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        // skip separates "this store isn't available" from a real failure. Both come with a text,
        // so skip has to be tested first.
        bool skip = false;
        const QString error = _server.start(_store, skip);
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { _server.stop(); }

    // Follows one person from create to soft delete, checking after each step what a client sees,
    // and finally that sync still hands out the deleted row.
    void createReadUpdateDelete()
    {
        const auto me = api().registerUser(QStringLiteral("crud"));
        const Json body = {{"name", "张三"}, {"phone", "13800138000"}, {"email", "z@example.com"},
                           {"company", "星河科技"}, {"title", "经理"}, {"wechat", "zs"}, {"address", "北京"},
                           {"contacts", Json::array({{{"type", "wechat"}, {"value", "zs2"}}})},
                           {"tags", Json::array({"同学", "投资"})}, {"notes", "备注"}, {"category", "other"},
                           {"my_relation_type", "朋友"}, {"value_score", 80}};
        ApiReply reply = api().post(QStringLiteral("/persons/"), body, me.token);
        QCOMPARE(reply.status, 200);
        const QString id = str(reply.json, "id");
        QVERIFY(!id.isEmpty());
        QCOMPARE(str(reply.json, "user_id"), me.userId);
        // Lists and nested objects have to come back exactly as sent, including their order.
        QVERIFY(reply.json["tags"] == body["tags"]);
        QVERIFY(reply.json["contacts"] == body["contacts"]);
        QCOMPARE(reply.json["value_score"].get<int>(), 80);
        QCOMPARE(reply.json["is_active"].get<bool>(), true);
        QCOMPARE(str(reply.json, "updated_at").size(), 27);

        reply = api().get(QStringLiteral("/persons/%1").arg(id), me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "company"), QStringLiteral("星河科技"));
        // The default of -1 keeps a missing relation_count apart from a real 0.
        QCOMPARE(reply.json.value("relation_count", -1), 0);

        // An edit changes only what it sends (plus my_relation_type, which the program always sends).
        reply = api().put(QStringLiteral("/persons/%1").arg(id), {{"phone", "13900139000"}, {"my_relation_type", nullptr}}, me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "phone"), QStringLiteral("13900139000"));
        QCOMPARE(str(reply.json, "name"), QStringLiteral("张三"));
        QVERIFY(reply.json["my_relation_type"].is_null());

        // Blanks alone don't count as a name.
        QCOMPARE(api().put(QStringLiteral("/persons/%1").arg(id), {{"name", "  "}}, me.token).status, 400);

        reply = api().del(QStringLiteral("/persons/%1").arg(id), me.token);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.json.is_object());
        // Once deleted, the person is gone for reading, deleting and listing: 404 twice and an
        // empty page.
        QCOMPARE(api().get(QStringLiteral("/persons/%1").arg(id), me.token).status, 404);
        QCOMPARE(api().del(QStringLiteral("/persons/%1").arg(id), me.token).status, 404);
        QCOMPARE(api().get(QStringLiteral("/persons/?page=1&page_size=50"), me.token).json["items"].size(), std::size_t(0));

        // The soft-deleted row still reaches other devices through sync.
        reply = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}, {"limit", 500}}, me.token);
        QCOMPARE(reply.json["records"].size(), std::size_t(1));
        QCOMPARE(reply.json["records"][0]["is_active"].get<bool>(), false);
    }

    // Uses 55 persons because that fills one page of 50 and leaves 5 for the second, so has_more
    // is seen both as true and as false.
    void listPagesWithRelationCounts()
    {
        const auto me = api().registerUser(QStringLiteral("list"));
        QStringList ids;
        for (int i = 0; i < 55; ++i)
            ids << api().createPerson(me, {{"name", QStringLiteral("人%1").arg(i).toStdString()}});
        // An empty id stands for a failed create. Checking here keeps a later wrong count from
        // being blamed on paging.
        QVERIFY(!ids.contains(QString()));
        // 人54 is the first end of one relation and the second end of the other, so a count that
        // looked at one end only would give 1 instead of 2.
        QVERIFY(!api().createRelation(me, ids[54], ids[53]).isEmpty());
        QVERIFY(!api().createRelation(me, ids[52], ids[54]).isEmpty());

        ApiReply first = api().get(QStringLiteral("/persons/?page=1&page_size=50&client=web"), me.token);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.json["items"].size(), std::size_t(50));
        QCOMPARE(first.json["has_more"].get<bool>(), true);
        // Newest first.
        QCOMPARE(str(first.json["items"][0], "name"), QStringLiteral("人54"));
        QCOMPARE(first.json["items"][0]["relation_count"].get<int>(), 2);
        // Newest first puts 人53 at index 1 with one relation and 人51 at index 3 with none.
        QCOMPARE(first.json["items"][1]["relation_count"].get<int>(), 1);
        QCOMPARE(first.json["items"][3]["relation_count"].get<int>(), 0);

        ApiReply second = api().get(QStringLiteral("/persons/?page=2&page_size=50"), me.token);
        QCOMPARE(second.json["items"].size(), std::size_t(5));
        QCOMPARE(second.json["has_more"].get<bool>(), false);
        // The ids of both pages go into one set. Its size is 55 only if no person appears on both
        // pages and none is left out.
        QSet<QString> seen;
        for (const Json &p : first.json["items"])
            seen.insert(str(p, "id"));
        for (const Json &p : second.json["items"])
            seen.insert(str(p, "id"));
        QCOMPARE(seen.size(), 55);

        // A page size of 500 is accepted and brings all 55 at once, while a page that isn't a
        // number is refused.
        QCOMPARE(api().get(QStringLiteral("/persons/?page=1&page_size=500"), me.token).json["items"].size(), std::size_t(55));
        QCOMPARE(api().get(QStringLiteral("/persons/?page=x"), me.token).status, 400);
    }

    // Three persons are set up so that each query hits a known field: name, company, e-mail or
    // phone, in the middle of a value and in mixed case.
    void search()
    {
        const auto me = api().registerUser(QStringLiteral("search"));
        api().createPerson(me, {{"name", "王小明"}, {"company", "Acme 公司"}, {"phone", "13811112222"}});
        api().createPerson(me, {{"name", "李雷"}, {"company", "其他"}, {"email", "lilei@ACME.com"}});
        api().createPerson(me, {{"name", "韩梅梅"}, {"company", "100%纯"}});

        // Percent-encoding is needed because the queries contain Chinese text, blanks and a bare
        // "%", which would otherwise break the URL or be decoded as something else.
        auto find = [&](const QString &q) {
            return api().get(QStringLiteral("/persons/search?q=") + QString::fromUtf8(QUrl::toPercentEncoding(q)), me.token);
        };
        ApiReply reply = find(QStringLiteral("小明"));
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.json.is_array());
        QCOMPARE(names(reply.json), QStringList{QStringLiteral("王小明")});
        QVERIFY(reply.json[0].contains("relation_count"));

        QCOMPARE(names(find(QStringLiteral("acme")).json).size(), 2);     // company and e-mail, any case
        // Matches inside 13811112222, so a search term needn't be the start of the number.
        QCOMPARE(names(find(QStringLiteral("1111")).json), QStringList{QStringLiteral("王小明")});
        QCOMPARE(names(find(QStringLiteral("%")).json), QStringList{QStringLiteral("韩梅梅")});   // no wildcard
        // A query of blanks finds nobody; it must not be taken as "no filter" and return everyone.
        QCOMPARE(find(QStringLiteral("   ")).json.size(), std::size_t(0));
        QCOMPARE(find(QStringLiteral("不存在")).json.size(), std::size_t(0));
    }

    // Imports one list twice to check which entries count as duplicates, both against stored
    // persons and within the list, and then a list with a faulty entry.
    void importSkipsDuplicates()
    {
        const auto me = api().registerUser(QStringLiteral("import"));
        // The phone is stored with blanks on purpose: the import has to see 138 0013 8000 and
        // 13800138000 as the same number.
        api().createPerson(me, {{"name", "张三"}, {"phone", "138 0013 8000"}});
        const QString deleted = api().createPerson(me, {{"name", "赵六"}, {"phone", "13600000000"}});
        // A deleted person must not block an import, so 赵六 counts as new below.
        api().del(QStringLiteral("/persons/%1").arg(deleted), me.token);

        auto contact = [](const char *name, const char *phone) {
            return Json{{"name", name}, {"phone", phone}, {"email", ""}, {"company", ""}, {"title", ""},
                        {"category", "other"}, {"tags", Json::array()}, {"my_relation_type", "我的联系人"}};
        };
        const Json list = Json::array({contact("张三", "13800138000"),   // same as an existing person
                                       contact("张三", "13900000000"),   // same name, other phone
                                       contact("李四", "13700000000"),
                                       contact("李四", "13700000000"),   // twice in the same list
                                       contact("赵六", "13600000000")}); // only a deleted one exists
        ApiReply reply = api().post(QStringLiteral("/persons/import"), list, me.token);
        QCOMPARE(reply.status, 200);
        // Imported are 张三 with the other phone, 李四 once and 赵六. Skipped are the known 张三 and the
        // second 李四, so 3 + 2 covers all five entries.
        QCOMPARE(reply.json["imported"].get<int>(), 3);
        QCOMPARE(reply.json["skipped_duplicates"].get<int>(), 2);
        QCOMPARE(reply.json["records"].size(), std::size_t(3));
        QCOMPARE(str(reply.json["records"][0], "my_relation_type"), QStringLiteral("我的联系人"));
        // The first 张三 plus the 3 imported ones; the deleted 赵六 isn't counted.
        QCOMPARE(api().get(QStringLiteral("/persons/?page=1&page_size=50"), me.token).json["items"].size(), std::size_t(4));

        // Importing the same list again adds nothing.
        reply = api().post(QStringLiteral("/persons/import"), list, me.token);
        QCOMPARE(reply.json["imported"].get<int>(), 0);
        QCOMPARE(reply.json["skipped_duplicates"].get<int>(), 5);

        // A bad element refuses the whole list.
        const Json bad = Json::array({contact("新人", "1"), Json{{"name", Json::array()}}});
        reply = api().post(QStringLiteral("/persons/import"), bad, me.token);
        QCOMPARE(reply.status, 400);
        // The message names the position of the bad entry, counted from 1.
        QVERIFY(reply.detail().contains(QStringLiteral("第 2 个")));
        QCOMPARE(api().get(QStringLiteral("/persons/?page=1&page_size=50"), me.token).json["items"].size(), std::size_t(4));
    }

    // Covers relations as a list per person, refused pairs and deletion, either directly or by
    // deleting one of the persons.
    void relations()
    {
        const auto me = api().registerUser(QStringLiteral("rel"));
        const QString a = api().createPerson(me, {{"name", "甲"}});
        const QString b = api().createPerson(me, {{"name", "乙"}});
        const QString c = api().createPerson(me, {{"name", "丙"}});
        const Json body = {{"person_id", a.toStdString()}, {"related_person_id", b.toStdString()},
                           {"relation_type", "朋友"}, {"relation_label", "大学同学"}, {"importance", 0}};
        ApiReply reply = api().post(QStringLiteral("/person-relations/"), body, me.token);
        QCOMPARE(reply.status, 200);
        const QString ab = str(reply.json, "id");
        QCOMPARE(str(reply.json, "relation_label"), QStringLiteral("大学同学"));
        // Created with 甲 as the second person, so that the list for 甲 has to look at both ends of
        // a relation to reach 2.
        api().createRelation(me, c, a, QStringLiteral("colleague"));

        reply = api().get(QStringLiteral("/person-relations/?person_id=") + a, me.token);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.json.is_array());
        QCOMPARE(reply.json.size(), std::size_t(2));
        for (const char *key : {"id", "person_id", "related_person_id", "relation_type", "relation_label", "is_mutual", "importance"})
            QVERIFY2(reply.json[0].contains(key), key);
        QCOMPARE(api().get(QStringLiteral("/person-relations/?person_id=") + b, me.token).json.size(), std::size_t(1));

        // A relation of a person with itself is bad input and gives 400; one to an unknown person
        // gives 404.
        QCOMPARE(api().post(QStringLiteral("/person-relations/"),
                            {{"person_id", a.toStdString()}, {"related_person_id", a.toStdString()}, {"relation_type", "x"}},
                            me.token).status, 400);
        QCOMPARE(api().post(QStringLiteral("/person-relations/"),
                            {{"person_id", a.toStdString()}, {"related_person_id", "missing"}, {"relation_type", "x"}},
                            me.token).status, 404);

        QCOMPARE(api().del(QStringLiteral("/person-relations/%1").arg(ab), me.token).status, 200);
        // The relation has gone from the other end too, since both ends show the same record.
        QCOMPARE(api().get(QStringLiteral("/person-relations/?person_id=") + b, me.token).json.size(), std::size_t(0));
        QCOMPARE(api().del(QStringLiteral("/person-relations/%1").arg(ab), me.token).status, 404);

        // Deleting a person ends its relations too.
        api().del(QStringLiteral("/persons/%1").arg(c), me.token);
        QCOMPARE(api().get(QStringLiteral("/person-relations/?person_id=") + a, me.token).json.size(), std::size_t(0));
    }

    // The fixed graph (persons filed under a type are marked *):
    //
    //   A* — B — C — D        E* — F        G (alone)
    //   A* — H — D
    //
    // From the user: A and E are 1 step away, B, H and F 2, C and D 3.
    void networkAndPath()
    {
        // Builds the graph drawn above for a new user, then asks for networks of different depth
        // and for shortest paths, and at last removes one route to see the path change.
        const auto me = api().registerUser(QStringLiteral("graph"));
        QHash<QString, QString> id;
        for (const char *name : {"A", "B", "C", "D", "E", "F", "G", "H"}) {
            // QByteArray compares the text; == between two const char pointers would compare
            // addresses.
            const bool filed = QByteArray(name) == "A" || QByteArray(name) == "E";
            id[QString::fromLatin1(name)] = api().createPerson(
                me, {{"name", name}, {"my_relation_type", filed ? Json("朋友") : Json(nullptr)}, {"value_score", 50},
                     {"notes", std::string("备注") + name}, {"tags", {"图"}}});
        }
        // QVERIFY returns from the lambda only. A failed link marks the test as failed, but the
        // lines after the call still run on an incomplete graph.
        auto link = [&](const char *x, const char *y, const char *type) {
            QVERIFY(!api().createRelation(me, id[QString::fromLatin1(x)], id[QString::fromLatin1(y)],
                                          QString::fromLatin1(type)).isEmpty());
        };
        link("A", "B", "friend");
        link("B", "C", "colleague");
        link("C", "D", "friend");
        link("A", "H", "relative");
        // Stored from D to H, against the direction in which the path from A to D crosses it. That
        // path is found only if relations can be walked both ways.
        link("D", "H", "client");
        link("E", "F", "partner");

        // depth counts steps from the centre, whereas the distance in each node counts steps from
        // the user.
        auto network = [&](const char *centre, int depth) {
            return api().get(QStringLiteral("/person-relations/network/%1?depth=%2").arg(id[QString::fromLatin1(centre)]).arg(depth),
                             me.token);
        };
        ApiReply reply = network("B", 1);
        QCOMPARE(reply.status, 200);
        QHash<QString, int> distance;
        // A node carries these members and no other (notes, tags and the
        // like stay out of the network).
        const QStringList nodeKeys{"id", "name", "company", "title", "phone", "value_score", "my_relation_type",
                                   "distance", "steps"};
        for (const Json &node : reply.json["nodes"]) {
            QStringList keys;
            for (const auto &[key, value] : node.items())
                keys << QString::fromStdString(key);
            QCOMPARE(keys, nodeKeys);
            distance[str(node, "name")] = node["distance"].get<int>();
        }
        QCOMPARE(distance.size(), 3);   // B and its neighbours A, C
        // Distances start at the user, not at B: A is filed and gets 1, B is reached through A and
        // gets 2, C through B and gets 3. Centring the network on B doesn't change them.
        QCOMPARE(distance.value(QStringLiteral("A")), 1);
        QCOMPARE(distance.value(QStringLiteral("B")), 2);
        QCOMPARE(distance.value(QStringLiteral("C")), 3);
        QCOMPARE(reply.json["edges"].size(), std::size_t(2));
        for (const Json &edge : reply.json["edges"]) {
            for (const char *key : {"from", "to", "type", "label", "weight", "directed"})
                QVERIFY2(edge.contains(key), key);
        }

        // From B, A and C are one step away, D and H two, so depth 3 covers the whole part of the
        // graph. E, F and G have no link to it and stay out.
        reply = network("B", 3);
        QStringList reached = names(reply.json["nodes"]);
        // The order of the nodes isn't part of the contract, so the names are sorted before
        // comparing.
        reached.sort();
        QCOMPARE(reached, (QStringList{"A", "B", "C", "D", "H"}));
        // With all five persons present, all five relations among them appear: A-B, B-C, C-D, A-H
        // and D-H.
        QCOMPARE(reply.json["edges"].size(), std::size_t(5));

        // A person nobody filed and nobody links to still gets a distance.
        reply = network("G", 2);
        QCOMPARE(reply.json["nodes"].size(), std::size_t(1));
        // G has no chain to the user, yet it gets 1 and not null or 0, so a client can place it
        // like a direct contact.
        QCOMPARE(reply.json["nodes"][0]["distance"].get<int>(), 1);
        QCOMPARE(reply.json["edges"].size(), std::size_t(0));

        // Both ids go into one arg call and are filled in together, so text from the first id
        // can't be taken for a placeholder.
        auto path = [&](const char *from, const char *to) {
            return api().get(QStringLiteral("/person-relations/path/%1/%2").arg(id[QString::fromLatin1(from)],
                                                                                id[QString::fromLatin1(to)]), me.token);
        };
        // B-C-D takes two steps; the other way round, B-A-H-D, takes three.
        reply = path("B", "D");
        QCOMPARE(reply.status, 200);
        QCOMPARE(names(reply.json["path"]["nodes"]), (QStringList{"B", "C", "D"}));
        // Path nodes are the whole person records.
        const ApiReply personB = api().get(QStringLiteral("/persons/%1").arg(id["B"]), me.token);
        QCOMPARE(personB.status, 200);
        // The comparison runs one way: each member of the path node must be in the person's record
        // with the same value, while the record may hold more.
        for (const auto &[key, value] : reply.json["path"]["nodes"][0].items())
            QVERIFY2(personB.json.contains(key) && personB.json[key] == value, key.c_str());
        QCOMPARE(str(reply.json["path"]["nodes"][0], "notes"), QStringLiteral("备注B"));
        QVERIFY(reply.json["path"]["nodes"][0]["tags"] == Json::array({"图"}));
        QCOMPARE(reply.json["path"]["edges"].size(), std::size_t(2));
        // Edges follow the order of the path: B-C is the colleague relation, C-D the friend one.
        QCOMPARE(str(reply.json["path"]["edges"][0], "type"), QStringLiteral("colleague"));
        QCOMPARE(str(reply.json["path"]["edges"][1], "type"), QStringLiteral("friend"));

        reply = path("A", "D");   // A-H-D beats A-B-C-D
        QCOMPARE(names(reply.json["path"]["nodes"]), (QStringList{"A", "H", "D"}));

        // A and F lie in separate parts of the graph. Having no path is a normal answer, 200 with
        // a null path, and not an error.
        reply = path("A", "F");
        QCOMPARE(reply.status, 200);
        // Must come before the null check: indexing a missing key of a non-const object adds it as
        // null, so is_null alone would also pass without the member.
        QVERIFY(reply.json.contains("path"));
        QVERIFY(reply.json["path"].is_null());

        // An unknown person at the end of the path gives 404, unlike two known persons without a
        // connection.
        QCOMPARE(api().get(QStringLiteral("/person-relations/path/%1/nope").arg(id["A"]), me.token).status, 404);

        // A deleted relation no longer carries a path.
        const ApiReply relations = api().get(QStringLiteral("/person-relations/?person_id=") + id["H"], me.token);
        for (const Json &r : relations.json)
            api().del(QStringLiteral("/person-relations/%1").arg(str(r, "id")), me.token);
        QCOMPARE(names(path("A", "D").json["path"]["nodes"]), (QStringList{"A", "B", "C", "D"}));
    }
};

TALLYMERE_SERVER_TEST_MAIN(TestPersonContract)

#include "tst_person_contract.moc"
