#pragma once

#include "models/json.h"
#include "models/person.h"
#include "models/person_relation.h"
#include "services/feature_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class LocalDatabase;

// The values of a person that a create or an update carries. An update
// sends only the values that are set; a create sends every key (unset ones
// as null).
struct PersonFields {
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> company;
    std::optional<QString> title;
    std::optional<QString> wechat;
    std::optional<QString> address;
    std::optional<Json> contacts;   // list of contact entries
    std::optional<QString> tags;    // the tags joined by ","
    std::optional<QString> notes;
    std::optional<QString> category; // update only; a create always sends "other"
    std::optional<QString> myRelationType;
    std::optional<int> valueScore;
};

// One person as a screen shows it (PersonService::readPerson).
struct PersonRead {
    // The person map; none when neither the service nor the local copy has
    // it, or after a 401.
    std::optional<Json> person;
    // The map is the local copy: the service could not be asked or did not
    // give the record, or the local row holds a change not sent yet.
    bool fromLocal = false;
    // The service could not be reached (screens show the offline banner).
    bool unreachable = false;
};

// Client of the service's person and relation endpoints. Persons work
// offline: without a token, or when the service cannot be reached, lists come
// from the local database and creates, edits and deletes are done there with
// the row flagged (locally_updated = 1) for the next synchronisation.
// Relations, search, the network and the path need the service.
//
// Built by the application context over its database and token source;
// the token is read from the source at each call (see FeatureService).
class PersonService : public FeatureService {
public:
    static constexpr int kPageSize = 50;

    explicit PersonService(LocalDatabase *database, TokenSource *tokens = nullptr);

    // Whether the last list load (getPersons) answered the local copy
    // because the service could not be asked or gave no usable list.
    bool listFromCache = false;
    // Whether the last getPersonRelations answered the local copy because
    // the service could not be reached.
    bool relationsFromLocal = false;

    // GET /persons/?page&page_size&client=web. A 401 forgets the stored
    // sign-in and gives an empty list; any other failure (status, body
    // without an "items" list, transport) and a missing token give the
    // user's active local rows (all users' when `userId` is empty), or an
    // empty list when that read fails (listFromCache tells). A successful
    // page is merged into the local table (rows with unsent local changes
    // are kept) and those pending rows are laid over the page
    // (overlayPending; rows created offline are added to the first page).
    QCoro::Task<QList<Person>> getPersons(int page = 1, int pageSize = kPageSize, QString userId = {});
    // GET /persons/search?q=<trimmed>; empty without a token, for a blank
    // query and for anything but a 200 list.
    QCoro::Task<QList<Person>> searchPersons(QString query);
    // GET /persons/{id}: the decoded body whatever the status (an object as a
    // normalised person map); none after a 401. Transport failures throw.
    QCoro::Task<std::optional<Json>> getPerson(QString id);
    // The person as screens show it, offline first: GET /persons/{id} with a
    // token; an object answer is merged into the local table, and when the
    // local row holds a change not sent yet that row is the answer (what
    // the user did here shows until the synchronisation has carried it).
    // Without a token, when the service cannot be reached (unreachable set)
    // or answers without a record (a failing status, a body that is no
    // object), the local row when it is there and active. A 401 gives none.
    // Never throws for the network; database failures are logged.
    QCoro::Task<PersonRead> readPerson(QString id);
    // POST /persons/ (see _createBody). Offline, or when the request fails,
    // the person is created in the local database for `userId` ("unknown"
    // only when no user id is known) and that record is returned. The
    // result is a person map when it is an object.
    QCoro::Task<Json> createPerson(PersonFields fields, QString userId = {});
    // PUT /persons/{id} (see _updateBody) through RecordWrite::update: the
    // service's answer is stored locally, unflagged. Offline: {id, ...body};
    // after a failed request: {id, ...body, locally_updated: 1} (the change
    // is kept in the local row, flagged).
    QCoro::Task<Json> updatePerson(QString id, std::optional<QString> myRelationType, PersonFields fields);
    // DELETE /persons/{id}. A 2xx JSON answer is returned and the local row
    // is marked deleted and unflagged. Offline, or when the request fails or
    // is refused, the row is marked deleted and flagged, and
    // {id, status: "deleted_locally"} is returned. None after a 401.
    QCoro::Task<std::optional<Json>> deletePerson(QString id);
    // POST /persons/import: the answer object; {imported: 0,
    // skipped_duplicates: 0, records: []} without a token, after a 401 or
    // for a 2xx answer that is not an object. Transport failures and any
    // other refusal ("HTTP <status>: <body>") throw.
    QCoro::Task<Json> importPersons(std::vector<Json> persons);

    // GET /person-relations/?person_id=: the relations with duplicates
    // removed (_dedupeRelations); empty without a token or on any status
    // other than 200; a 200 list is merged into the local table. When the
    // service cannot be reached: the local copy's active relations of the
    // person (relationsFromLocal set).
    QCoro::Task<QList<PersonRelation>> getPersonRelations(QString personId);
    // POST /person-relations/: the decoded answer; none without a token.
    // A status outside 2xx throws "HTTP <status>: <body>".
    QCoro::Task<std::optional<Json>> createRelation(QString personId, QString relatedPersonId,
                                                    QString relationLabel, QString relationType);
    // DELETE /person-relations/{id}; nothing without a token. A status
    // outside 2xx throws "HTTP <status>: <body>".
    QCoro::Task<void> deleteRelation(QString relationId);
    // GET /person-relations/network/{id}?depth=: the decoded body on 200,
    // otherwise none.
    QCoro::Task<std::optional<Json>> getPersonNetwork(QString personId, int depth);
    // GET /person-relations/path/{from}/{to}: the decoded body on 200,
    // otherwise none.
    QCoro::Task<std::optional<Json>> getPersonPath(QString fromId, QString toId);

    // ---- Pieces, public for tests -------------------------------------------
    // The tags of a joined text: split at ",", trimmed, empty pieces dropped.
    static QStringList _parseTags(const QString &joined);
    // Keeps one relation per unordered pair of persons and type; a
    // non-mutual relation replaces a mutual one met first. Non-objects are
    // dropped. Order: first meeting of each key.
    static std::vector<Json> _dedupeRelations(const Json &relations);
    static Json _createBody(const PersonFields &fields);
    static Json _updateBody(const std::optional<QString> &myRelationType, const PersonFields &fields);
    // The record a create writes locally.
    static Json _localRecord(const PersonFields &fields, const QString &id, const QString &userId,
                             const QString &now);

private:
    QCoro::Task<QList<Person>> cachedPersons(QString userId);
    QCoro::Task<void> markDeletedLocally(QString id);
};
