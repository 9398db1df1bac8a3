/*
 * Reads and writes persons and their relations through the web service, with the local database as
 * fallback and as keeper of unsent changes. Lists and single reads are merged into the database
 * and come back with pending local edits in place of the service's values. Without a token or
 * after a failed request, getPersons, readPerson, createPerson and deletePerson go on with the
 * database; search, import and the relation writes have no local path. A 401 ends a read or a
 * delete without the local copy. listFromCache and relationsFromLocal describe the latest list
 * call, so read them before the next one.
 */
#include "services/person_service.h"

#include "services/api_client.h"
#include "services/http_client.h"
#include "services/local_database.h"
#include "services/local_database_store.h"
#include "services/list_load.h"
#include "services/record_write.h"
#include "services/service_request.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/network_errors.h"


#include <unordered_map>

using namespace ServiceRequest;

namespace {

const QString kPersons = QStringLiteral("persons");

// Stands for an import that took in nobody, so callers find the same three members whether or not
// a request was made.
Json importEmptyResult()
{
    Json r = Json::object();
    r["imported"] = 0;
    r["skipped_duplicates"] = 0;
    r["records"] = Json::array();
    return r;
}

// A value that is not an array gives an empty list; an array gives one Person per item, in its
// order, with no item left out.
QList<Person> toPersons(const Json &list)
{
    QList<Person> out;
    if (!list.is_array())
        return out;
    out.reserve(qsizetype(list.size()));
    for (const Json &item : list)
        out.append(Person(item));
    return out;
}

// The text of a relation member; an absent or null value is the empty text.
QString memberText(const Json &relation, const char *key)
{
    const auto it = relation.find(key);
    return it == relation.end() ? QString() : jStr(*it);
}

// Only a JSON true counts: an absent member, null, the number 1 and the text "true" all give
// false.
bool isTrue(const Json &relation, const char *key)
{
    const auto it = relation.find(key);
    return it != relation.end() && it->is_boolean() && it->get<bool>();
}

// Builds the exception and leaves the throw to the caller; status 404 with the body "gone" reads
// "HTTP 404: gone".
std::runtime_error httpFailure(const HttpResponse &response)
{
    return std::runtime_error("HTTP " + std::to_string(response.statusCode) + ": "
                              + response.body.toStdString());
}

// An absent value leaves the member out of the body altogether, while an empty text is still sent
// as "". _updateBody needs this difference to tell an untouched field from an emptied one.
void putOptional(Json &body, const char *key, const std::optional<QString> &value)
{
    if (value)
        body[key] = value->toStdString();
}

} // namespace

PersonService::PersonService(LocalDatabase *database, TokenSource *tokens)
    : FeatureService(database, tokens)
{
}

// ---- Pieces -------------------------------------------------------------

QStringList PersonService::_parseTags(const QString &joined)
{
    QStringList out;
    // Splits at the ASCII comma only and trims each piece, so " a, ,b " gives "a" and "b".
    // Repeated tags stay, and an empty text gives an empty list.
    for (const QString &piece : joined.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// Keeps one relation per pair of persons and type, whichever way round the pair is stored: p2 to
// p1 and p1 to p2 of type "friend" both get the key "p1|p2|friend". The first one met sets the
// position in the result. Input that is not an array gives an empty result, and items that are not
// objects are passed over.
std::vector<Json> PersonService::_dedupeRelations(const Json &relations)
{
    std::vector<Json> taken;
    // Holds indexes into taken rather than pointers, since push_back may move the elements to new
    // memory.
    std::unordered_map<std::string, std::size_t> positionOf;
    if (!relations.is_array())
        return taken;
    for (const Json &relation : relations) {
        if (!relation.is_object())
            continue;
        QString a = memberText(relation, "person_id");
        QString b = memberText(relation, "related_person_id");
        // Only the key uses the ordered ids; the relation that is kept retains its own direction.
        if (b < a)
            std::swap(a, b);
        const std::string key = (a + QLatin1Char('|') + b + QLatin1Char('|')
                                 + memberText(relation, "relation_type"))
                                    .toStdString();
        const auto found = positionOf.find(key);
        if (found == positionOf.end()) {
            // The size before push_back is the index the relation is about to get, so this line
            // has to come first.
            positionOf.emplace(key, taken.size());
            taken.push_back(relation);
        } else if (isTrue(taken[found->second], "is_mutual") && !isTrue(relation, "is_mutual")) {
            // A relation not marked mutual replaces a mutual one in the same slot. With the mutual
            // record first and the plain one second, the plain one stays; the other way round, the
            // second is dropped.
            taken[found->second] = relation;
        }
    }
    return taken;
}

// Builds the full body of a new person: each member is present, also where the field has no value,
// and _localRecord takes its columns from here. The category is fixed, so f.category plays no part
// in a new person.
Json PersonService::_createBody(const PersonFields &f)
{
    Json body = Json::object();
    body["name"] = textOrNull(f.name);
    body["phone"] = textOrNull(f.phone);
    body["email"] = textOrNull(f.email);
    body["company"] = textOrNull(f.company);
    body["title"] = textOrNull(f.title);
    body["wechat"] = textOrNull(f.wechat);
    body["address"] = textOrNull(f.address);
    body["contacts"] = f.contacts.value_or(Json());
    // Absent tags give null, while a text that holds no tag, such as " , ", passes an empty list
    // on.
    body["tags"] = f.tags ? textList(_parseTags(*f.tags)) : Json();
    body["notes"] = textOrNull(f.notes);
    body["category"] = "other";
    body["my_relation_type"] = textOrNull(f.myRelationType);
    body["value_score"] = f.valueScore ? Json(*f.valueScore) : Json();
    return body;
}

// Builds a partial body: a field without a value is left out, so the update says nothing about it.
// The relation type is the exception. It goes into each body, also when it has no value, so
// callers have to pass it on every update, changed or not.
Json PersonService::_updateBody(const std::optional<QString> &myRelationType, const PersonFields &f)
{
    Json body = Json::object();
    putOptional(body, "name", f.name);
    putOptional(body, "phone", f.phone);
    putOptional(body, "email", f.email);
    putOptional(body, "company", f.company);
    putOptional(body, "title", f.title);
    putOptional(body, "wechat", f.wechat);
    putOptional(body, "address", f.address);
    if (f.contacts)
        body["contacts"] = *f.contacts;
    if (f.tags)
        body["tags"] = textList(_parseTags(*f.tags));
    putOptional(body, "notes", f.notes);
    putOptional(body, "category", f.category);
    body["my_relation_type"] = textOrNull(myRelationType);
    if (f.valueScore)
        body["value_score"] = *f.valueScore;
    return body;
}

// Builds the row that is kept when the service did not take the new person: the members of
// _createBody with the id, owner, times and flags around them. The caller supplies id and time, so
// both dates start out equal.
Json PersonService::_localRecord(const PersonFields &f, const QString &id, const QString &userId,
                                 const QString &now)
{
    Json record = Json::object();
    record["id"] = id.toStdString();
    const Json body = _createBody(f);
    // The body has no id member, so this copy cannot overwrite the id set above.
    for (auto it = body.begin(); it != body.end(); ++it)
        record[it.key()] = it.value();
    record["user_id"] = (userId.isEmpty() ? QStringLiteral("unknown") : userId).toStdString();
    record["created_at"] = now.toStdString();
    record["updated_at"] = now.toStdString();
    // Stored as a number because readPerson compares is_active with the number 0; a JSON false
    // would not equal it.
    record["is_active"] = 1;
    record["locally_updated"] = 1;
    return record;
}

// ---- Lists ------------------------------------------------------------------

QCoro::Task<QList<Person>> PersonService::cachedPersons(QString userId)
{
    // A failed database read is logged and becomes an empty list, so callers see no difference
    // from a user without cached persons.
    try {
        // An empty user id is passed to the store as nullopt. The lambda below holds its own copy
        // of the value because it runs on another thread.
        const std::optional<QString> user = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
        // Read and turned into records on the database thread.
        auto work = [user](LocalStore &store) {
            QList<Person> persons;
            // The callback fills persons by reference, so the rows have to be delivered before
            // eachCachedPerson returns.
            store.eachCachedPerson(user, [&persons](Json &&row) {
                persons.append(recordFromCache<Person>(std::move(row)));
            });
            return persons;
        };
        auto reading = m_db->read(std::move(work));
        QList<Person> persons = co_await std::move(reading);
        co_return persons;
    } catch (const std::exception &error) {
        qCWarning(lcPersons).noquote() << "PersonService.getPersons cache read error:" << error.what();
        co_return QList<Person>();
    }
}

// Asks the service for one page and falls back to cachedPersons when there is no token, when the
// request throws, or when the answer is neither a 401 nor a 200 with an items array. The fallback
// takes only the user id, so page and pageSize have no effect on it.
QCoro::Task<QList<Person>> PersonService::getPersons(int page, int pageSize, QString userId)
{
    // Set to true up front, so each way down to the fallback leaves it right; only an answer from
    // the service turns it off.
    listFromCache = true;
    if (token()) {
        try {
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/persons/"),
                                            {{QStringLiteral("page"), QString::number(page)},
                                             {QStringLiteral("page_size"), QString::number(pageSize)},
                                             {QStringLiteral("client"), QStringLiteral("web")}});
            HttpResponse response = co_await send("GET", url);
            if (response.statusCode == 401) {
                listFromCache = false;
                co_return QList<Person>();
            }
            if (response.statusCode == 200) {
                const std::optional<Json> decoded = tryDecode(response);
                // Stays null when the body cannot be decoded, is not an object or has no items
                // array, and such a 200 also ends at the local copy. It points into decoded, so it
                // may be used only while decoded lives.
                const Json *items = nullptr;
                if (decoded && decoded->is_object()) {
                    const auto it = decoded->find("items");
                    if (it != decoded->end() && it->is_array())
                        items = &*it;
                }
                if (items) {
                    QList<Person> persons = toPersons(*items);
                    listFromCache = false;
                    // Rows with unsent local changes keep them, and the list
                    // shows them.
                    try {
                        std::vector<Json> rows = cacheable("persons", toJsonList(persons));
                        std::vector<Json> pending =
                            co_await m_db->mergeServiceList(kPersons, std::move(rows), userId);
                        // Without a user id the merge is still done, but its pending rows are not
                        // laid over the list.
                        if (userId.isEmpty())
                            pending.clear();
                        // Reached only when the merge succeeded. If the merge throws, persons is
                        // still the service's list and is returned below.
                        persons = overlayPending(std::move(persons), std::move(pending), page == 1);
                    } catch (const std::exception &error) {
                        qCWarning(lcPersons).noquote() << "PersonService.getPersons cache write error:" << error.what();
                    }
                    co_return persons;
                }
            }
            qCWarning(lcPersons).noquote() << "PersonService.getPersons failed with status" << response.statusCode
                               << "- showing the local copy";
        } catch (const std::exception &error) {
            qCWarning(lcPersons).noquote() << "PersonService.getPersons network error:" << error.what();
        }
    }
    QList<Person> cached = co_await cachedPersons(userId);
    co_return cached;
}

// Searches on the service only. No token, a blank query, a 401, a failure and an answer that is
// not an array all give the same empty list, so a caller cannot tell "no match" from "no
// connection".
QCoro::Task<QList<Person>> PersonService::searchPersons(QString query)
{
    const QString q = query.trimmed();
    if (!token() || q.isEmpty())
        co_return QList<Person>();
    try {
        const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/persons/search"), {{QStringLiteral("q"), q}});
        HttpResponse response = co_await send("GET", url);
        if (response.statusCode == 401)
            co_return QList<Person>();
        if (response.statusCode == 200) {
            const std::optional<Json> decoded = tryDecode(response);
            if (decoded && decoded->is_array())
                co_return toPersons(*decoded);
        }
    } catch (const std::exception &error) {
        qCWarning(lcPersons).noquote() << "PersonService.searchPersons error:" << error.what();
    }
    co_return QList<Person>();
}

// Reads one person from the service with no local fallback: a transport error or timeout goes to
// the caller, whereas readPerson catches both. Only a 401 gives nullopt; an object goes through
// Person to get its map, and another JSON value is returned as parsed.
QCoro::Task<std::optional<Json>> PersonService::getPerson(QString id)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/persons/") + segment(id));
    HttpResponse response = co_await send("GET", url);
    if (response.statusCode == 401)
        co_return std::nullopt;
    Json decoded = ApiClient::parseBody(response.body);
    if (decoded.is_object())
        co_return Person(decoded).map();
    co_return decoded;
}

// Tries the service first and the local row second, and reports in the result where the person
// came from. An empty person with unreachable set means that the service could not be asked and no
// active local row was found; after a 401 the person is empty too, but unreachable stays false.
QCoro::Task<PersonRead> PersonService::readPerson(QString id)
{
    PersonRead read;
    if (token()) {
        try {
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/persons/") + segment(id));
            HttpResponse response = co_await send("GET", url);
            if (response.statusCode == 401)
                co_return read;
            const std::optional<Json> decoded = response.isSuccess() ? tryDecode(response) : std::nullopt;
            // An answer counts only if it has an id member; an object without one leads to the
            // local copy instead.
            if (decoded && decoded->is_object() && decoded->contains("id")) {
                read.person = Person(*decoded).map();
                try {
                    auto merging = m_db->mergeServiceRecord(kPersons, cacheable("persons", *read.person));
                    std::optional<Json> pending = co_await std::move(merging);
                    // A value here is the local version with changes not yet sent. It takes the
                    // place of the service's version, so the user's own edits do not vanish from
                    // view.
                    if (pending) {
                        read.person = Person(fromCache(std::move(*pending))).map();
                        read.fromLocal = true;
                    }
                } catch (const std::exception &error) {
                    qCDebug(lcPersons).noquote() << "PersonService.readPerson cache write error:" << error.what();
                }
                co_return read;
            }
            qCDebug(lcPersons).noquote() << "PersonService.readPerson: no record in the answer (status"
                               << response.statusCode << ") - showing the local copy";
        } catch (const TransportError &error) {
            qCDebug(lcPersons).noquote() << "PersonService.readPerson network error:" << error.what();
            // Set only for a transport error or a timeout; another kind of exception from the
            // request is not caught here and reaches the caller.
            read.unreachable = true;
        } catch (const TimeoutError &error) {
            qCDebug(lcPersons).noquote() << "PersonService.readPerson network error:" << error.what();
            read.unreachable = true;
        }
    }
    try {
        auto reading = m_db->getCachedRecord(kPersons, id);
        std::optional<Json> row = co_await std::move(reading);
        // A row without is_active counts as active. One with 0 is treated as if it were not there,
        // and person stays empty.
        if (row && row->value("is_active", Json(1)) != Json(0)) {
            read.person = Person(fromCache(std::move(*row))).map();
            read.fromLocal = true;
        }
    } catch (const std::exception &error) {
        qCDebug(lcPersons).noquote() << "PersonService.readPerson cache read error:" << error.what();
    }
    co_return read;
}

// ---- Writes -----------------------------------------------------------------

QCoro::Task<Json> PersonService::createPerson(PersonFields fields, QString userId)
{
    const QString id = newRecordId();
    // Built before the request, so a failure at any point of it can fall through to the local save
    // with the same id that was sent.
    const Json local = _localRecord(fields, id, userId, Clock::nowLocalIso());
    if (token()) {
        try {
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/persons/"));
            // The record's own id: a create sent again after a lost answer
            // (by the synchronisation) is stored once.
            Json createBody = _createBody(fields);
            createBody["id"] = id.toStdString();
            const QByteArray payload = body(createBody);
            HttpResponse response = co_await send("POST", url, payload);
            Json reply = ApiClient::decode(response);
            if (reply.is_object()) {
                Json person = Person(reply).map();
                try {
                    // The user id is set on the copy only; the caller gets the person as the
                    // service returned it. A failed cache write is just logged, because the
                    // service already has the person.
                    Json copy = person;
                    if (!userId.isEmpty())
                        copy["user_id"] = userId.toStdString();
                    auto storing = m_db->storeServiceReply(kPersons, jStr(copy["id"]), copy, {});
                    co_await std::move(storing);
                } catch (const std::exception &error) {
                    qCWarning(lcPersons).noquote() << "PersonService.createPerson cache write error:" << error.what();
                }
                co_return person;
            }
            // A reply that is not an object is handed on as it is, and nothing is stored locally.
            co_return reply;
        } catch (const std::exception &error) {
            qCWarning(lcPersons).noquote() << "PersonService.createPerson error, saving locally:" << error.what();
        }
    }
    // Reached without a token or after an exception above. This write has no handler of its own:
    // if it fails too, the caller gets the exception.
    std::vector<Json> rows{local};
    co_await m_db->cachePersons(std::move(rows));
    co_return Person(local).map();
}

// Builds the partial body and the address, then leaves the write itself to RecordWrite::update. An
// object that comes back goes through Person, so it has the same form as the result of
// createPerson; another value is returned unchanged.
QCoro::Task<Json> PersonService::updatePerson(QString id, std::optional<QString> myRelationType,
                                              PersonFields fields)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/persons/") + segment(id));
    auto writing = RecordWrite::update(*this, kPersons, id, _updateBody(myRelationType, fields), url,
                                       QStringLiteral("PersonService.updatePerson"));
    const Json written = co_await std::move(writing);
    co_return written.is_object() ? Person(written).map() : written;
}

// Marks the row for a delete still to be sent. deletePerson uses it on both its paths and takes
// the mark off again when the service has already done the delete.
QCoro::Task<void> PersonService::markDeletedLocally(QString id)
{
    co_await m_db->markRecordSyncNeeded(kPersons, id, QStringLiteral("delete"));
}

// Tries the service first and deletes locally after a refusal, an exception or a missing token. A
// 401 gives nullopt and leaves the local row alone. The status "deleted_locally" in the result
// tells the caller that the service has not confirmed the delete.
QCoro::Task<std::optional<Json>> PersonService::deletePerson(QString id)
{
    if (token()) {
        try {
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/persons/") + segment(id));
            HttpResponse response = co_await send("DELETE", url);
            if (response.statusCode == 401)
                co_return std::nullopt;
            const std::optional<Json> decoded = tryDecode(response);
            if (response.isSuccess() && decoded) {
                // Deleted on the service: hide the row here too, without a flag.
                co_await markDeletedLocally(id);
                // Has to follow the marking, which sets the flag that is cleared here; in the
                // other order the delete would stay marked as unsent.
                co_await m_db->clearRecordUpdated(kPersons, id);
                co_return *decoded;
            }
            qCWarning(lcPersons).noquote() << "PersonService.deletePerson refused with status" << response.statusCode
                               << "- deleting locally";
        } catch (const std::exception &error) {
            qCWarning(lcPersons).noquote() << "PersonService.deletePerson error, deleting locally:" << error.what();
        }
    }
    co_await markDeletedLocally(id);
    Json result = Json::object();
    result["id"] = id.toStdString();
    result["status"] = "deleted_locally";
    co_return result;
}

// Sends all persons as one array in a single request. No token and a 401 both give the result with
// zero counts, another status outside 200 to 299 throws, and errors of the request itself pass to
// the caller.
QCoro::Task<Json> PersonService::importPersons(std::vector<Json> persons)
{
    if (!token())
        co_return importEmptyResult();
    Json list = Json::array();
    // The items can be moved out because persons is the coroutine's own vector, taken by value.
    for (Json &p : persons)
        list.push_back(std::move(p));
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/persons/import"));
    const QByteArray payload = body(list);
    HttpResponse response = co_await send("POST", url, payload);
    if (response.statusCode == 401)
        co_return importEmptyResult();
    // A refused import is a failure, not an import of nobody (an error body
    // is an object too).
    if (response.statusCode < 200 || response.statusCode >= 300)
        throw httpFailure(response);
    Json decoded = ApiClient::parseBody(response.body);
    if (decoded.is_object())
        co_return decoded;
    co_return importEmptyResult();
}

// ---- Relations ----------------------------------------------------------------

QCoro::Task<QList<PersonRelation>> PersonService::getPersonRelations(QString personId)
{
    QList<PersonRelation> out;
    // Reset before the token check, so the value from an earlier call cannot describe this one.
    relationsFromLocal = false;
    if (!token())
        co_return out;
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/person-relations/"),
                                    {{QStringLiteral("person_id"), personId}});
    // Carries the failure out of the handlers: C++ does not allow co_await inside a catch block,
    // and the local read below needs one.
    bool unreachable = false;
    try {
        HttpResponse response = co_await send("GET", url);
        // A refusal is still an answer: the list stays empty and the local rows are not used. They
        // serve only for a transport error or a timeout.
        if (response.statusCode != 200)
            co_return out;
        const Json decoded = ApiClient::parseBody(response.body);
        std::vector<Json> relations = _dedupeRelations(decoded);
        for (const Json &relation : relations)
            out.append(PersonRelation(relation));
        // Kept for the times the service cannot be reached.
        try {
            // Merges the list after duplicates were removed, so this call stores one record per
            // pair and type.
            auto merging = m_db->mergeCloudRecords(QStringLiteral("person_relation"),
                                                   cacheable("person_relation", relations));
            co_await std::move(merging);
        } catch (const std::exception &error) {
            qCDebug(lcPersons).noquote() << "PersonService.getPersonRelations cache write error:" << error.what();
        }
        co_return out;
    } catch (const TransportError &error) {
        qCDebug(lcPersons).noquote() << "PersonService.getPersonRelations network error:" << error.what();
        unreachable = true;
    } catch (const TimeoutError &error) {
        qCDebug(lcPersons).noquote() << "PersonService.getPersonRelations network error:" << error.what();
        unreachable = true;
    }
    if (unreachable) {
        auto reading = m_db->getCachedRelationsOf(personId);
        std::vector<Json> rows = co_await std::move(reading);
        // Gathered into a JSON array because _dedupeRelations returns nothing for another kind of
        // value. Local rows thus follow the same rule for duplicates as the service's.
        Json list = Json::array();
        for (Json &row : rows)
            list.push_back(fromCache(std::move(row)));
        for (const Json &relation : _dedupeRelations(list))
            out.append(PersonRelation(relation));
        relationsFromLocal = true;
    }
    co_return out;
}

// Callers have three results to tell apart: nullopt when there was no token and nothing was sent,
// a null Json for a success with an empty body, and otherwise the parsed reply. A status that is
// not a success throws, 401 included.
QCoro::Task<std::optional<Json>> PersonService::createRelation(QString personId, QString relatedPersonId,
                                                               QString relationLabel, QString relationType)
{
    if (!token())
        co_return std::nullopt;
    Json payloadJson = Json::object();
    payloadJson["person_id"] = personId.toStdString();
    payloadJson["related_person_id"] = relatedPersonId.toStdString();
    payloadJson["relation_type"] = relationType.toStdString();
    payloadJson["relation_label"] = relationLabel.toStdString();
    payloadJson["importance"] = 0;
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/person-relations/"));
    const QByteArray payload = body(payloadJson);
    HttpResponse response = co_await send("POST", url, payload);
    if (!response.isSuccess())
        throw httpFailure(response);
    // Checked before parsing, since an empty text is not valid JSON.
    if (response.body.isEmpty())
        co_return Json();
    co_return ApiClient::parseBody(response.body);
}

// Returns quietly without a token, so a normal return alone does not show that a request was made.
// A refused delete throws with the status and the body.
QCoro::Task<void> PersonService::deleteRelation(QString relationId)
{
    if (!token())
        co_return;
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/person-relations/") + segment(relationId));
    HttpResponse response = co_await send("DELETE", url);
    if (!response.isSuccess())
        throw httpFailure(response);
}

// Gives nullopt without a token and for each status but 200, so 401 and 404 look alike to the
// caller; a failed request throws instead. The depth is sent as given, with no range check here.
QCoro::Task<std::optional<Json>> PersonService::getPersonNetwork(QString personId, int depth)
{
    if (!token())
        co_return std::nullopt;
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/person-relations/network/") + segment(personId),
                                    {{QStringLiteral("depth"), QString::number(depth)}});
    HttpResponse response = co_await send("GET", url);
    if (response.statusCode != 200)
        co_return std::nullopt;
    co_return ApiClient::parseBody(response.body);
}

// The ids go into the address with the start first: from a to b asks for
// /person-relations/path/a/b. As in getPersonNetwork, a status other than 200 gives nullopt.
QCoro::Task<std::optional<Json>> PersonService::getPersonPath(QString fromId, QString toId)
{
    if (!token())
        co_return std::nullopt;
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/person-relations/path/") + segment(fromId)
                                                   + QLatin1Char('/') + segment(toId));
    HttpResponse response = co_await send("GET", url);
    if (response.statusCode != 200)
        co_return std::nullopt;
    co_return ApiClient::parseBody(response.body);
}
