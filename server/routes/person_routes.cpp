// The user's persons: paged list, search, one person, create, edit, soft
// delete, and the import from the address book.

#include "routes/routes.h"
#include "routes/route_support.h"

#include "auth/secrets.h"
#include "http/json_input.h"
#include "store/person_store.h"
#include "store/record_store.h"

namespace srv::Routes {

namespace {

using namespace JsonInput;

constexpr int kMaxImport = 10000;

const TableSpec &persons()
{
    return RecordTables::get(RecordTables::kPersons);
}

HttpError notFound()
{
    return HttpError(404, QStringLiteral("联系人不存在"));
}

// The person members of a request body (unknown members are ignored).
Json personFields(const Json &body)
{
    // Goes through the table's columns, not the body's members, so a column that is not pushable
    // is dropped as quietly as an unknown member. A column missing from the body stays missing
    // here, which lets an update tell "not sent" from "sent as null".
    Json fields = Json::object();
    for (const ColumnSpec &column : persons().fields) {
        const auto it = body.find(column.name.toStdString());
        if (it != body.end() && column.pushable())
            fields[column.name.toStdString()] = *it;
    }
    return fields;
}

// A missing name and one of spaces alone are both refused. The trimming serves the test; the
// fields passed in keep their text as sent.
void checkName(const Json &fields)
{
    const QString name = optText(fields, "name").value_or(QString()).trimmed();
    if (name.isEmpty())
        throw HttpError(400, QStringLiteral("请输入姓名"));
    checkLength(name, 200, QStringLiteral("姓名"));
}

Response listPersons(Request &request)
{
    const int page = int(request.queryInt(QStringLiteral("page"), 1, 1, 1000000));
    const int pageSize = int(request.queryInt(QStringLiteral("page_size"), 50, 1, 500));
    PersonStore store(request.database());
    JsonWriter out(pageSize * 700);
    out.beginObject();
    out.key("items");
    // writePage() writes the value of "items" straight into the writer, so it has to run right
    // after that key. Whether more persons follow is known once it returns, which is why has_more
    // comes after the items.
    const bool more = store.writePage(out, request.userId(), page, pageSize);
    out.key("has_more");
    out.boolean(more);
    out.key("page");
    out.number(qint64(page));
    out.key("page_size");
    out.number(qint64(pageSize));
    out.endObject();
    Response response;
    response.body = out.take();
    return response;
}

Response searchPersons(Request &request)
{
    const QString query = request.queryValue(QStringLiteral("q")).trimmed();
    Json list = Json::array();
    // A blank search answers an empty list without asking the database, rather than matching
    // everybody.
    if (query.isEmpty())
        return Response::json(list);
    checkLength(query, 100, QStringLiteral("搜索内容"));
    for (Json &person : PersonStore(request.database()).search(request.userId(), query, 100))
        list.push_back(std::move(person));
    return Response::json(list);
}

Response getPerson(Request &request)
{
    auto person = PersonStore(request.database()).withRelationCount(request.userId(), request.param(0));
    if (!person)
        throw notFound();
    return Response::json(*person);
}

// Repeating a create with the same id is harmless to the stored person: the second request finds
// the id taken by this user, inserts nothing and answers the record as it stands.
Response createPerson(Request &request)
{
    const Json body = request.jsonObject();
    const Json fields = personFields(body);
    checkName(fields);
    // Converted before the write is opened, so a value the table does not accept fails without
    // starting one.
    const FieldValues values = RecordCodec::fieldValues(persons(), fields);
    UserWrite write(request.database(), request.userId());
    // Looked up after the write is opened, so the test for an existing id and the insert belong to
    // the same write.
    const RouteSupport::CreateId created = RouteSupport::createId(request, persons(), body);
    if (!created.existing) {
        RecordStore(request.database(), persons()).insert(request.userId(), created.id, values, true,
                                                           write.clock().next(persons()));
    }
    write.commit();
    // Read back after the commit to answer the stored values together with the relation count,
    // which the request body does not carry.
    if (auto person = PersonStore(request.database()).withRelationCount(request.userId(), created.id))
        return Response::json(*person);
    return Response::json(*created.existing); // created before and deleted since
}

Response updatePerson(Request &request)
{
    const Json fields = personFields(request.jsonObject());
    const QString id = request.param(0);
    // The name is checked on the merged record, not on the body. A body with just a phone passes
    // because the stored name fills the gap, while a body that sets the name to spaces is refused.
    RouteSupport::updateOwnRecord(request, persons(), id, fields, notFound(),
                                  [](Json &merged) { checkName(merged); });
    return Response::json(*PersonStore(request.database()).withRelationCount(request.userId(), id));
}

Response deletePerson(Request &request)
{
    const QString id = request.param(0);
    UserWrite write(request.database(), request.userId());
    // Looked up inside the write, so an id that is unknown or belongs to another user gives 404
    // before anything is removed.
    if (!RecordStore(request.database(), persons()).find(request.userId(), id))
        throw notFound();
    PersonStore(request.database()).remove(request.userId(), id, write.clock());
    write.commit();
    Json answer = Json::object();
    answer["id"] = id.toStdString();
    answer["status"] = "deleted";
    return Response::json(answer);
}

// Persons whose name and phone equal an active person of the user (or one
// earlier in the same list) are skipped and counted.
Response importPersons(Request &request)
{
    const Json body = request.jsonBody();
    if (!body.is_array())
        throw HttpError(400, QStringLiteral("请求内容必须是联系人列表"));
    if (body.size() > std::size_t(kMaxImport))
        throw HttpError(413, QStringLiteral("一次最多导入 %1 个联系人").arg(kMaxImport));

    // Everything is checked before anything is stored.
    std::vector<Json> candidates;
    candidates.reserve(body.size());
    int index = 0;
    for (const Json &item : body) {
        // Counted up before the checks, so messages number the persons from 1: a fault in body[2]
        // is reported as the third person.
        ++index;
        if (!item.is_object())
            throw HttpError(400, QStringLiteral("第 %1 个联系人格式不正确").arg(index));
        Json fields = personFields(item);
        try {
            QString name = optText(fields, "name").value_or(QString()).trimmed();
            // An import accepts a person without a name under this placeholder, where
            // createPerson() would refuse the request.
            if (name.isEmpty())
                name = QStringLiteral("未知");
            checkLength(name, 200, QStringLiteral("姓名"));
            // The trimmed name goes back into the fields so that the duplicate key and the stored
            // row are both made from it.
            fields["name"] = name.toStdString();
            // Called for its exceptions; the result is dropped and the conversion repeated at the
            // insert. Without this call a bad value in a late item would surface halfway through
            // the inserts.
            RecordCodec::fieldValues(persons(), fields);
        } catch (const HttpError &error) {
            // Both kinds of error leave as 400 with the person's number put in front, whatever
            // status the inner error had.
            throw HttpError(400, QStringLiteral("第 %1 个联系人：%2").arg(index).arg(error.detail()));
        } catch (const FieldError &error) {
            throw HttpError(400, QStringLiteral("第 %1 个联系人：%2").arg(index).arg(error.detail()));
        }
        candidates.push_back(std::move(fields));
    }

    UserWrite write(request.database(), request.userId());
    PersonStore personStore(request.database());
    RecordStore store(request.database(), persons());
    // Starts with the keys of the stored active persons and grows with each insert below, so one
    // test covers duplicates in the database and within the list.
    QSet<QString> keys = personStore.activeKeys(request.userId());
    int skipped = 0;
    std::vector<QString> created;
    for (const Json &fields : candidates) {
        // Nameless persons share the placeholder name: of two sent with the same phone, the first
        // is inserted and the second is counted as skipped.
        const QString key = PersonStore::duplicateKey(optText(fields, "name").value_or(QString()),
                                                      optText(fields, "phone").value_or(QString()));
        if (keys.contains(key)) {
            ++skipped;
            continue;
        }
        keys.insert(key);
        // An id sent in the list is not used as the record's id; an imported person gets a new
        // one.
        const QString id = Secrets::newId();
        store.insert(request.userId(), id, RecordCodec::fieldValues(persons(), fields), true,
                     write.clock().next(persons()));
        created.push_back(id);
    }
    write.commit();
    // After a large import PostgreSQL's planner should know the table's new
    // size at once rather than at the next autovacuum round.
    if (request.database().isPostgres() && created.size() >= 1000)
        request.database().execDirect(QStringLiteral("ANALYZE persons"));

    Json answer = Json::object();
    answer["imported"] = int(created.size());
    answer["skipped_duplicates"] = skipped;
    answer["records"] = Json::array();
    for (const QString &id : created) {
        // A person just created has no relations, so the count is set to 0 without a query. One
        // that can no longer be found is left out, so the records may be fewer than "imported"
        // says.
        if (auto person = store.find(request.userId(), id)) {
            (*person)["relation_count"] = 0;
            answer["records"].push_back(std::move(*person));
        }
    }
    return Response::json(answer);
}

} // namespace

void addPersonRoutes(Router &router)
{
    router.get(QStringLiteral("/persons"), listPersons);
    router.post(QStringLiteral("/persons"), createPerson);
    // This fixed path also has the shape of /persons/{id} below. Check how the router chooses
    // between the two before changing the order.
    router.get(QStringLiteral("/persons/search"), searchPersons);
    router.post(QStringLiteral("/persons/import"), importPersons, {Access::User, 32 * 1024 * 1024, {}});
    router.get(QStringLiteral("/persons/{id}"), getPerson);
    router.put(QStringLiteral("/persons/{id}"), updatePerson);
    router.del(QStringLiteral("/persons/{id}"), deletePerson);
}

} // namespace srv::Routes
