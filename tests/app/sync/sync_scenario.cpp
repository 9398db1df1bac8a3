/*
 * Plays a sequence of steps on two or three simulated devices against one service, through a proxy
 * that drops or delays requests, and checks that the data agrees at the end. Steps use the
 * program's own services, and each accepted value also goes into a model of the records. confirm()
 * notes when a change is no longer flagged as unsent. Once the steps are done, settle()
 * synchronises without faults and check() compares model, service and devices. The first failure
 * ends the run, and ScenarioRunner can then shorten the list of steps that caused it.
 */
#include "sync_scenario.h"

#include "fault_proxy.h"
#include "server_process.h"
#include "test_wait.h"

#include "providers/auth_provider.h"
#include "services/auth_service.h"
#include "services/fixed_token_source.h"
#include "services/local_database.h"
#include "services/local_database_sqlite.h"
#include "services/person_service.h"
#include "services/service_settings.h"
#include "services/sync_manager.h"
#include "services/task_service.h"
#include "services/transaction_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <climits>
#include <map>
#include <memory>
#include <random>

namespace {

// The position is the table number used throughout: 0 persons, 1 tasks, 2 transactions.
// trackedFields() and the branches on the table number depend on this order.
const QString kTables[] = {QStringLiteral("persons"), QStringLiteral("tasks"), QStringLiteral("transactions")};

// The fields a run changes and checks, per table.
const std::vector<std::string> &trackedFields(int table)
{
    static const std::vector<std::vector<std::string>> fields = {
        {"name", "phone", "company", "notes", "my_relation_type"},
        {"title", "description", "notes"},
        {"description", "amount"},
    };
    return fields[std::size_t(table)];
}

// Values compared as the service and the local file may spell them.
Json comparable(const Json &value)
{
    // Integers and floating-point numbers both become doubles, so 5 and 5.0 are the same value
    // here.
    if (value.is_number())
        return Json(value.get<double>());
    // SQLite has no boolean type, so a true from the service may be a 1 in the local file; both
    // end up as 1.0. Strings and null pass through unchanged.
    if (value.is_boolean())
        return Json(value.get<bool>() ? 1.0 : 0.0);
    return value;
}

QString shown(const Json &value)
{
    return QString::fromStdString(dumpJson(value));
}

bool isActive(const Json &row)
{
    // A row without the flag counts as active; only 0, false and the text "0" mark it as deleted.
    const Json flag = row.value("is_active", Json(1));
    return !(flag == Json(0) || flag == Json(false) || flag == Json("0"));
}

// One value that a device set on one field. While confirmed keeps its LONG_MAX start value, no
// later step can be shown to have come after the value reached the service.
struct Change {
    int device = 0;
    int step = 0;
    Json value;
    long confirmed = LONG_MAX; // the step after which it was known to be on the service
};

// What the run knows about one record: the history of each field in the order of the steps, and
// whether some device deleted it. Nothing sets deleted back to false.
struct RecordModel {
    int table = 0;
    QString id;
    bool deleted = false;
    std::map<std::string, std::vector<Change>> fields;
};

// Points at a Change by indexes, not by address, because the vectors of records and changes grow
// and move their elements.
struct PendingChange {
    int record;
    std::string field;
    std::size_t change;
};

// One simulated installation: its folder, database, services and sync manager. The services keep
// pointers to db and account, so a Device must not move in memory between start() and stop().
struct Device {
    QString folder;
    std::unique_ptr<LocalDatabase> db;
    // The account the services send; set before each step (online or not).
    FixedTokenSource account;
    std::unique_ptr<PersonService> persons;
    std::unique_ptr<TaskService> tasks;
    std::unique_ptr<TransactionService> money;
    std::unique_ptr<SyncManager> sync;
    // Being offline is imitated by sending no token and by skipping list loads and
    // synchronisation; the connection itself is not cut.
    bool online = true;
    std::vector<PendingChange> pending;

    // Opens whatever the folder already holds, so a second start() after stop() continues with the
    // rows of the first.
    void start(const QString &baseUrl)
    {
        db = std::make_unique<LocalDatabase>(folder);
        persons = std::make_unique<PersonService>(db.get(), &account);
        tasks = std::make_unique<TaskService>(db.get(), &account);
        money = std::make_unique<TransactionService>(db.get(), &account);
        persons->setBaseUrl(baseUrl);
        tasks->setBaseUrl(baseUrl);
        money->setBaseUrl(baseUrl);
        sync = std::make_unique<SyncManager>(*db);
        sync->setRequestTimeout(std::chrono::seconds(10));
    }
    void stop()
    {
        // Reverse order of start(): the users of the database go first, the database last.
        // account, online and pending stay as they are across a restart.
        sync.reset();
        money.reset();
        tasks.reset();
        persons.reset();
        db.reset();
    }
};

// Every row of a table as stored (soft-deleted ones included), by id.
QCoro::Task<QHash<QString, Json>> storedRows(LocalDatabase &db, QString table)
{
    // The coroutine has its own copy of the table name, since it can resume after the caller's
    // argument is gone; db is a reference and must outlive the task.
    const std::string sql = "SELECT * FROM " + table.toStdString();
    auto work = [sql](LocalStore &store) {
        std::vector<Json> out;
        SqliteStatement statement(store.connection(), sql);
        while (statement.step()) {
            Json row = Json::object();
            for (int i = 0; i < statement.columnCount(); ++i)
                row[statement.columnName(i)] = statement.column(i);
            out.push_back(std::move(row));
        }
        return out;
    };
    auto reading = db.run(std::move(work));
    const std::vector<Json> rows = co_await std::move(reading);
    QHash<QString, Json> byId;
    for (const Json &row : rows)
        byId.insert(jStr(row.value("id", Json())), row);
    co_return byId;
}

QString fieldValueText(const std::string &prefix, std::mt19937 &rng)
{
    // Appends a number from 0 to 99999 and takes one draw from rng: the prefix "1" with 4217 gives
    // "14217".
    return QString::fromStdString(prefix) + QString::number(rng() % 100000);
}

// State of a single run. It refers to the server, the proxy and the list of steps without copying
// them, so these must outlive the task returned by play().
class Play {
public:
    Play(ServerProcess &server, FaultProxy &proxy, unsigned seed, const std::vector<ScenarioStep> &steps, int run)
        : m_server(server), m_proxy(proxy), m_seed(seed), m_steps(steps), m_run(run)
    {
    }

    QCoro::Task<ScenarioOutcome> play();

private:
    QCoro::Task<void> step(int index, const ScenarioStep &step);
    QCoro::Task<void> create(int index, Device &device, const ScenarioStep &step);
    QCoro::Task<void> edit(int index, Device &device, const ScenarioStep &step);
    QCoro::Task<void> remove(int index, Device &device, const ScenarioStep &step);
    QCoro::Task<void> loadList(int index, Device &device, const ScenarioStep &step);
    QCoro::Task<void> confirm(int index, Device &device);
    QCoro::Task<void> settle();
    QCoro::Task<void> check();
    QCoro::Task<std::vector<Json>> activeRows(Device &device, int table);

    // Returns -1 for an id that no create step recorded, which callers report as a failure.
    int recordIndex(const QString &id) const { return m_recordAt.value(id, -1); }
    void record(int device, int index, int record, const std::string &field, Json value);
    // Keeps the first reason only; later ones would mostly be its consequences. A non-empty
    // m_failure also ends the loop over the steps.
    void fail(const QString &why)
    {
        if (m_failure.isEmpty())
            m_failure = why;
    }
    std::optional<QString> tokenFor(const Device &device) const
    {
        // An offline device gets no token, so its services work as if nobody were signed in.
        return device.online ? m_auth->token() : std::nullopt;
    }

    ServerProcess &m_server;
    FaultProxy &m_proxy;
    unsigned m_seed;
    const std::vector<ScenarioStep> &m_steps;
    int m_run;
    QTemporaryDir m_folder;
    std::unique_ptr<AuthProvider> m_auth;
    QString m_userId;
    std::vector<Device> m_devices;
    std::vector<RecordModel> m_records;
    // Maps an id to its place in m_records. Records are only appended, so the stored indexes stay
    // right.
    QHash<QString, int> m_recordAt;
    QString m_failure;
};

void Play::record(int device, int index, int recordIndex, const std::string &field, Json value)
{
    RecordModel &model = m_records[std::size_t(recordIndex)];
    std::vector<Change> &changes = model.fields[field];
    // Stored in comparable form, so check() can compare it directly with a service value put in
    // the same form.
    changes.push_back(Change{device, index, comparable(value), LONG_MAX});
    // The change counts as unsent until confirm() finds its row without the local flag.
    m_devices[std::size_t(device)].pending.push_back(PendingChange{recordIndex, field, changes.size() - 1});
}

QCoro::Task<ScenarioOutcome> Play::play()
{
    const int devices = ScenarioRunner::devicesFor(m_seed);
    ServiceSettings::overrideBaseUrl(m_proxy.baseUrl());
    m_proxy.setRule({});
    m_auth = std::make_unique<AuthProvider>();
    // Signing in goes straight to the server and not through the proxy, so no fault rule can touch
    // it.
    m_auth->setBaseUrl(m_server.baseUrl());
    // Creating the account hashes its password on the service; on a loaded
    // machine that outlasts the program's ten seconds, and a sign-in that
    // failed says nothing about synchronisation.
    m_auth->setLoginTimeout(std::chrono::seconds(120));
    // Seed, run number and process id together keep runs apart on a shared service: seed 7, run 2
    // in process 4100 gives "scn_7_2_4100". Data of an earlier run would otherwise look like
    // records nobody created.
    const QString username = QStringLiteral("scn_%1_%2_%3").arg(m_seed).arg(m_run).arg(QCoreApplication::applicationPid());
    auto signingIn = m_auth->login(username, QStringLiteral("secret123"));
    co_await std::move(signingIn);
    if (!m_auth->isLoggedIn()) {
        co_return ScenarioOutcome{false, QStringLiteral("sign-in failed")};
    }
    m_userId = m_auth->userId();
    // Sized once, before start() hands out the address of each account; growing the vector later
    // would move the devices and leave those pointers dangling.
    m_devices.resize(std::size_t(devices));
    for (int i = 0; i < devices; ++i) {
        Device &device = m_devices[std::size_t(i)];
        device.folder = m_folder.filePath(QStringLiteral("device-%1").arg(i));
        device.start(m_proxy.baseUrl());
    }

    try {
        for (int i = 0; i < int(m_steps.size()) && m_failure.isEmpty(); ++i) {
            const ScenarioStep &current = m_steps[std::size_t(i)];
            // Seeded from the step itself, so taking other steps out while shrinking does not
            // change the numbers drawn here. It is shared so that copies of the rule draw from one
            // sequence and the generator lives as long as the rule.
            auto rng = std::make_shared<std::mt19937>(current.faultSeed);
            m_proxy.setRule([rng](const QByteArray &, const QString &) {
                FaultProxy::Decision decision;
                // 0 to 5 choose dropBefore, 6 to 11 dropAfter and 12 to 17 a delay of 0 to 29 ms;
                // the remaining 82 of 100 leave the decision at its defaults. A roll of 14, for
                // example, delays the request and takes a second draw for the time.
                const unsigned roll = (*rng)() % 100;
                if (roll < 6) {
                    decision.fault = FaultProxy::Fault::dropBefore;
                } else if (roll < 12) {
                    decision.fault = FaultProxy::Fault::dropAfter;
                } else if (roll < 18) {
                    decision.fault = FaultProxy::Fault::delay;
                    decision.delayMs = int((*rng)() % 30);
                }
                return decision;
            });
            auto running = step(i, current);
            co_await std::move(running);
        }
        // Settling and checking need requests that get through, so the faults end here.
        m_proxy.setRule({});
        if (m_failure.isEmpty()) {
            auto settling = settle();
            co_await std::move(settling);
        }
        if (m_failure.isEmpty()) {
            auto checking = check();
            co_await std::move(checking);
        }
    } catch (const std::exception &error) {
        // An exception becomes an ordinary failure, so the devices are still stopped below and the
        // run still gives an outcome.
        fail(QStringLiteral("exception: ") + QString::fromUtf8(error.what()));
    }
    // Repeated because an exception skips the reset inside the try block, and the proxy is used
    // again by later runs.
    m_proxy.setRule({});

    // The files as a crash would leave them: each must be intact.
    for (Device &device : m_devices) {
        // Stopped even after a failure; closing the program's own connection comes before the raw
        // one opens the file.
        device.stop();
        if (!m_failure.isEmpty())
            continue;
        SqliteConnection raw(QDir(device.folder).filePath(QStringLiteral("tallymere.db")));
        SqliteStatement integrity(raw, "PRAGMA integrity_check");
        // SQLite answers a single row "ok" for an intact file. After one failure the remaining
        // devices are stopped but not inspected.
        if (!integrity.step() || integrity.columnText(0) != QLatin1String("ok"))
            fail(QStringLiteral("integrity_check failed for %1").arg(device.folder));
    }
    co_return ScenarioOutcome{m_failure.isEmpty(), m_failure};
}

QCoro::Task<void> Play::step(int index, const ScenarioStep &current)
{
    // The remainder keeps the index valid whatever number the step holds: 5 with three devices
    // means device 2.
    Device &device = m_devices[std::size_t(current.device % int(m_devices.size()))];
    switch (current.kind) {
    case ScenarioStep::Kind::create: {
        auto creating = create(index, device, current);
        co_await std::move(creating);
        break;
    }
    case ScenarioStep::Kind::edit: {
        auto editing = edit(index, device, current);
        co_await std::move(editing);
        break;
    }
    case ScenarioStep::Kind::remove: {
        auto removing = remove(index, device, current);
        co_await std::move(removing);
        break;
    }
    case ScenarioStep::Kind::goOnline:
        device.online = true;
        break;
    case ScenarioStep::Kind::goOffline:
        device.online = false;
        break;
    case ScenarioStep::Kind::loadList:
        // Loading and synchronising offline do nothing, while create, edit and remove still run
        // and leave unsent local work behind.
        if (device.online) {
            auto loading = loadList(index, device, current);
            co_await std::move(loading);
        }
        break;
    case ScenarioStep::Kind::sync:
        if (device.online) {
            auto syncing = device.sync->sync(m_auth.get());
            co_await std::move(syncing);
        }
        break;
    case ScenarioStep::Kind::restart:
        // Whatever the services held in memory is lost and only the database file carries over, so
        // unsent work must be found again from there.
        device.stop();
        device.start(m_proxy.baseUrl());
        break;
    }
    // Looks only at the device that acted; unsent changes of another device wait until that device
    // has a step of its own.
    auto confirming = confirm(index, device);
    co_await std::move(confirming);
}

QCoro::Task<void> Play::create(int index, Device &device, const ScenarioStep &current)
{
    // The values depend on the step's own seed, so the same step makes the same values again when
    // a shortened list is replayed.
    std::mt19937 rng(current.valueSeed);
    // The index comes from the address, so device must be an element of m_devices and not a copy.
    const int deviceIndex = int(&device - m_devices.data());
    const int table = current.table;
    Json result;
    std::map<std::string, Json> values;
    if (table == 0) {
        PersonFields fields;
        fields.name = fieldValueText("名", rng);
        if (rng() % 2)
            fields.phone = fieldValueText("1", rng);
        if (rng() % 2)
            fields.company = fieldValueText("公司", rng);
        if (rng() % 3 == 0)
            fields.myRelationType = QStringLiteral("friend");
        values["name"] = fields.name->toStdString();
        // A field left out is recorded as null, not skipped, so check() also notices a value that
        // appears where nobody set one.
        values["phone"] = fields.phone ? Json(fields.phone->toStdString()) : Json();
        values["company"] = fields.company ? Json(fields.company->toStdString()) : Json();
        values["notes"] = Json();
        values["my_relation_type"] = fields.myRelationType ? Json("friend") : Json();
        // Set right before the call, so the service works with the online state of this very step.
        device.account.setToken(tokenFor(device));
        auto creating = device.persons->createPerson(fields, m_userId);
        result = co_await std::move(creating);
    } else if (table == 1) {
        TaskFields fields;
        fields.title = fieldValueText("任务", rng);
        if (rng() % 2)
            fields.description = fieldValueText("说明", rng);
        values["title"] = fields.title->toStdString();
        values["description"] = fields.description ? Json(fields.description->toStdString()) : Json();
        values["notes"] = Json();
        device.account.setToken(tokenFor(device));
        auto creating = device.tasks->createTask(fields, m_userId);
        result = co_await std::move(creating);
    } else {
        TransactionFields fields;
        // Amounts run from 1 to 2500.75 in quarters, which a double holds exactly, so they can be
        // compared without a tolerance: a draw of 10 gives 3.5.
        fields.amount = double(rng() % 10000) / 4.0 + 1;
        fields.direction = QStringLiteral("expense");
        fields.type = QStringLiteral("daily");
        if (rng() % 2)
            fields.description = fieldValueText("账", rng);
        values["amount"] = *fields.amount;
        values["description"] = fields.description ? Json(fields.description->toStdString()) : Json();
        device.account.setToken(tokenFor(device));
        auto creating = device.money->createTransaction(fields, m_userId);
        result = co_await std::move(creating);
    }
    if (!result.is_object() || !result.contains("id")) {
        // Refused by the service: nothing was created, nothing to keep.
        co_return;
    }
    const QString id = jStr(result["id"]);
    // Accepting the id twice would mix the histories of two records, so the run fails here.
    if (m_recordAt.contains(id)) {
        fail(QStringLiteral("step %1: a create answered an id already in use: %2").arg(index).arg(id));
        co_return;
    }
    // The size before the append is the index the new record is about to get.
    m_recordAt.insert(id, int(m_records.size()));
    m_records.push_back(RecordModel{table, id, false, {}});
    // Each tracked field of the table gets its first entry here, so check() finds at least one
    // change for every field.
    for (const auto &[field, value] : values)
        record(deviceIndex, index, int(m_records.size()) - 1, field, value);
}

QCoro::Task<std::vector<Json>> Play::activeRows(Device &device, int table)
{
    // Reads through the cache getters, as the program's own lists would, while storedRows() reads
    // the raw table with deleted rows and flags.
    if (table == 0) {
        auto reading = device.db->getCachedPersons(m_userId);
        co_return co_await std::move(reading);
    }
    if (table == 1) {
        auto reading = device.db->getCachedTasks(m_userId);
        co_return co_await std::move(reading);
    }
    auto reading = device.db->getCachedTransactions(m_userId);
    co_return co_await std::move(reading);
}

QCoro::Task<void> Play::edit(int index, Device &device, const ScenarioStep &current)
{
    const int deviceIndex = int(&device - m_devices.data());
    auto reading = activeRows(device, current.table);
    const std::vector<Json> rows = co_await std::move(reading);
    // With nothing to edit the step does nothing, so a list of steps stays playable after others
    // were taken out.
    if (rows.empty())
        co_return;
    // The remainder turns pick into a row: 17 with five rows means index 2. The same pick can hit
    // another record once the rows differ.
    const QString id = jStr(rows[current.pick % rows.size()].value("id", Json()));
    const int recordIndex = this->recordIndex(id);
    // The device holds an id that no create step returned, for example a second copy stored under
    // a new id.
    if (recordIndex < 0) {
        fail(QStringLiteral("step %1: device %2 holds a record nobody created: %3").arg(index).arg(deviceIndex).arg(id));
        co_return;
    }
    std::mt19937 rng(current.valueSeed);
    std::map<std::string, Json> values;
    Json result;
    if (current.table == 0) {
        PersonFields fields;
        // A bit mask from 1 to 15, so at least one of the four fields changes: 5 is 1 + 4 and sets
        // name and company.
        const unsigned which = 1 + rng() % 15;
        if (which & 1)
            fields.name = fieldValueText("名", rng);
        if (which & 2)
            fields.phone = fieldValueText("1", rng);
        if (which & 4)
            fields.company = fieldValueText("公司", rng);
        if (which & 8)
            fields.notes = fieldValueText("备注", rng);
        // The relation is a separate argument that goes along with each person edit. One time in
        // three it is empty, and the model then expects null.
        const unsigned relation = rng() % 3;
        const std::optional<QString> myRelation = relation == 0 ? std::nullopt
            : std::optional<QString>(relation == 1 ? QStringLiteral("friend") : QStringLiteral("colleague"));
        if (fields.name)
            values["name"] = fields.name->toStdString();
        if (fields.phone)
            values["phone"] = fields.phone->toStdString();
        if (fields.company)
            values["company"] = fields.company->toStdString();
        if (fields.notes)
            values["notes"] = fields.notes->toStdString();
        // Recorded on each edit, unlike the fields above, which count only when they were set.
        values["my_relation_type"] = myRelation ? Json(myRelation->toStdString()) : Json();
        device.account.setToken(tokenFor(device));
        auto editing = device.persons->updatePerson(id, myRelation, fields);
        result = co_await std::move(editing);
    } else if (current.table == 1) {
        TaskFields fields;
        // From 1 to 7, again so that at least one field is set: 6 is 2 + 4 and changes description
        // and notes.
        const unsigned which = 1 + rng() % 7;
        if (which & 1)
            fields.title = fieldValueText("任务", rng);
        if (which & 2)
            fields.description = fieldValueText("说明", rng);
        if (which & 4)
            fields.notes = fieldValueText("备注", rng);
        if (fields.title)
            values["title"] = fields.title->toStdString();
        if (fields.description)
            values["description"] = fields.description->toStdString();
        if (fields.notes)
            values["notes"] = fields.notes->toStdString();
        device.account.setToken(tokenFor(device));
        auto editing = device.tasks->updateTask(id, fields);
        result = co_await std::move(editing);
    } else {
        TransactionFields fields;
        // From 1 to 3: description, amount or both. The direction goes along with the amount but
        // is not among the tracked fields.
        const unsigned which = 1 + rng() % 3;
        if (which & 1)
            fields.description = fieldValueText("账", rng);
        if (which & 2) {
            fields.amount = double(rng() % 10000) / 4.0 + 1;
            fields.direction = QStringLiteral("expense");
        }
        if (fields.description)
            values["description"] = fields.description->toStdString();
        if (fields.amount)
            values["amount"] = *fields.amount;
        device.account.setToken(tokenFor(device));
        auto editing = device.money->updateTransaction(id, fields);
        result = co_await std::move(editing);
    }
    // Without a returned row the edit counts as not accepted, and the model keeps its former
    // expectation.
    if (!result.is_object())
        co_return;
    for (const auto &[field, value] : values)
        record(deviceIndex, index, recordIndex, field, value);
}

QCoro::Task<void> Play::remove(int index, Device &device, const ScenarioStep &current)
{
    auto reading = activeRows(device, current.table);
    const std::vector<Json> rows = co_await std::move(reading);
    if (rows.empty())
        co_return;
    const QString id = jStr(rows[current.pick % rows.size()].value("id", Json()));
    const int recordIndex = this->recordIndex(id);
    if (recordIndex < 0) {
        fail(QStringLiteral("step %1: a record nobody created: %2").arg(index).arg(id));
        co_return;
    }
    if (current.table == 0) {
        device.account.setToken(tokenFor(device));
        auto removing = device.persons->deletePerson(id);
        co_await std::move(removing);
    } else if (current.table == 1) {
        device.account.setToken(tokenFor(device));
        auto removing = device.tasks->deleteTask(id);
        co_await std::move(removing);
    } else {
        device.account.setToken(tokenFor(device));
        auto removing = device.money->deleteTransaction(id);
        co_await std::move(removing);
    }
    // From here on check() asks only that the record is not active on the service, so an edit made
    // on another device must not bring it back.
    m_records[std::size_t(recordIndex)].deleted = true;
}

QCoro::Task<void> Play::loadList(int index, Device &device, const ScenarioStep &current)
{
    const QString table = kTables[current.table];
    // Raw rows are read before and after the load, because the comparison needs the unsent flag
    // and the rows deleted locally.
    auto before = storedRows(*device.db, table);
    const QHash<QString, Json> rowsBefore = co_await std::move(before);
    QList<Json> shownRows;
    if (current.table == 0) {
        device.account.setToken(tokenFor(device));
        auto loading = device.persons->getPersons(1, 500, m_userId);
        const QList<Person> list = co_await std::move(loading);
        for (const Person &person : list)
            shownRows.append(person.map());
    } else if (current.table == 1) {
        device.account.setToken(tokenFor(device));
        auto loading = device.tasks->getTasks(std::nullopt, std::nullopt, m_userId);
        const QList<Task> list = co_await std::move(loading);
        for (const Task &task : list)
            shownRows.append(task.map());
    } else {
        device.account.setToken(tokenFor(device));
        auto loading = device.money->getTransactions(m_userId);
        const QList<Transaction> list = co_await std::move(loading);
        for (const Transaction &transaction : list)
            shownRows.append(transaction.map());
    }
    auto after = storedRows(*device.db, table);
    const QHash<QString, Json> rowsAfter = co_await std::move(after);
    QHash<QString, Json> shownById;
    for (const Json &row : shownRows)
        shownById.insert(jStr(row.value("id", Json())), row);

    // Unsent local work survives the load and is what the list shows.
    for (auto it = rowsBefore.constBegin(); it != rowsBefore.constEnd(); ++it) {
        const Json &was = it.value();
        // Rows without unsent changes may take new values from the service, so only flagged ones
        // are compared.
        if (was.value("locally_updated", Json(0)) != Json(1))
            continue;
        const Json now = rowsAfter.value(it.key());
        // Losing the flag would mean that the change is never sent, even if its values are still
        // in the row.
        if (now.value("locally_updated", Json(0)) != Json(1)) {
            fail(QStringLiteral("step %1: loading %2 unflagged %3").arg(index).arg(table, it.key()));
            co_return;
        }
        for (const std::string &field : trackedFields(current.table)) {
            if (comparable(was.value(field, Json())) != comparable(now.value(field, Json()))) {
                fail(QStringLiteral("step %1: loading %2 changed %3.%4 from %5 to %6")
                         .arg(index)
                         .arg(table, it.key(), QString::fromStdString(field), shown(was.value(field, Json())),
                              shown(now.value(field, Json()))));
                co_return;
            }
        }
        // An unsent active row that is absent from the list is not a failure; a deleted row that
        // appears, or a listed row with other values, is.
        const bool shownNow = shownById.contains(it.key());
        if (!isActive(was) && shownNow) {
            fail(QStringLiteral("step %1: %2 deleted here is shown by the %3 list").arg(index).arg(it.key(), table));
            co_return;
        }
        if (isActive(was) && shownNow) {
            for (const std::string &field : trackedFields(current.table)) {
                const Json listed = comparable(shownById.value(it.key()).value(field, Json()));
                if (listed != comparable(was.value(field, Json()))) {
                    fail(QStringLiteral("step %1: the %2 list shows %3.%4 = %5, changed here to %6")
                             .arg(index)
                             .arg(table, it.key(), QString::fromStdString(field), shown(listed),
                                  shown(was.value(field, Json()))));
                    co_return;
                }
            }
        }
    }
}

QCoro::Task<void> Play::confirm(int index, Device &device)
{
    if (device.pending.empty())
        co_return;
    // Reads each table once and then serves all pending changes from memory.
    std::map<int, QHash<QString, Json>> rowsByTable;
    for (int table = 0; table < 3; ++table) {
        auto reading = storedRows(*device.db, kTables[table]);
        rowsByTable[table] = co_await std::move(reading);
    }
    std::vector<PendingChange> still;
    for (const PendingChange &pending : device.pending) {
        RecordModel &model = m_records[std::size_t(pending.record)];
        const Json row = rowsByTable[model.table].value(model.id);
        // The flag belongs to the whole row, so clearing it confirms every pending change of that
        // record at once. The step stored is the one at which this was noticed, so the change may
        // have arrived earlier. A missing or still flagged row keeps its change pending.
        if (row.is_object() && row.value("locally_updated", Json(0)) == Json(0))
            model.fields[pending.field][pending.change].confirmed = index;
        else
            still.push_back(pending);
    }
    device.pending = std::move(still);
}

QCoro::Task<void> Play::settle()
{
    // Rounds are numbered on from the steps: after 60 steps, numbered 0 to 59, the first round is
    // 60 and so later than every recorded change.
    const int last = int(m_steps.size());
    for (Device &device : m_devices)
        device.online = true;
    // Several rounds, because a device may first have to take in what another one sent. Eight
    // without reaching quiet count as a failure.
    for (int round = 0; round < 8; ++round) {
        for (Device &device : m_devices) {
            auto syncing = device.sync->sync(m_auth.get());
            co_await std::move(syncing);
            auto confirming = confirm(last + round, device);
            co_await std::move(confirming);
        }
        // Quiet means that no device has a flagged row in any of the three tables, deleted rows
        // included; the pending lists alone would not cover deletions.
        bool quiet = true;
        for (Device &device : m_devices) {
            for (int table = 0; table < 3; ++table) {
                auto reading = storedRows(*device.db, kTables[table]);
                const QHash<QString, Json> rows = co_await std::move(reading);
                for (const Json &row : rows) {
                    if (row.value("locally_updated", Json(0)) == Json(1))
                        quiet = false;
                }
            }
        }
        if (quiet) {
            // One more pull each, so every device sees the last pushes.
            for (Device &device : m_devices) {
                // Device 0 synchronised before device 1 sent its changes in the same round, so
                // without this pass it could still lack them.
                auto syncing = device.sync->sync(m_auth.get());
                co_await std::move(syncing);
            }
            co_return;
        }
    }
    fail(QStringLiteral("changes still unsent after 8 synchronisation rounds"));
}

QCoro::Task<void> Play::check()
{
    // play() gets here only after a successful sign-in, so a token is expected to be present.
    const QString token = *m_auth->token();
    for (int table = 0; table < 3; ++table) {
        const QString tableName = kTables[table];
        // The service's rows are fetched through the first device's SyncManager, but compared with
        // the model and with all devices.
        auto fetching = m_devices.front().sync->_fetchAllFromCloud(token, tableName);
        const std::vector<Json> serviceRows = co_await std::move(fetching);
        QHash<QString, Json> service;
        for (const Json &row : serviceRows) {
            const QString id = jStr(row.value("id", Json()));
            // A create that was sent twice because its answer got lost would show up here as an id
            // the model does not know.
            if (recordIndex(id) < 0) {
                fail(QStringLiteral("%1 %2 on the service was never created by a device (a duplicate?)")
                         .arg(tableName, id));
                co_return;
            }
            service.insert(id, row);
        }

        for (const RecordModel &model : m_records) {
            if (model.table != table)
                continue;
            const Json row = service.value(model.id);
            if (model.deleted) {
                if (row.is_object() && isActive(row)) {
                    fail(QStringLiteral("%1 %2 was deleted but is active on the service").arg(tableName, model.id));
                    co_return;
                }
                // Both a row marked inactive and no row at all are fine for a deleted record, and
                // its field values are not compared.
                continue;
            }
            if (!row.is_object() || !isActive(row)) {
                fail(QStringLiteral("%1 %2 is missing on the service").arg(tableName, model.id));
                co_return;
            }
            for (const auto &[field, changes] : model.fields) {
                const Json actual = comparable(row.value(field, Json()));
                QStringList candidates;
                bool found = false;
                // Collects the values the service may rightly hold. The change with the highest
                // step has nothing after it, so at least one candidate remains.
                for (std::size_t i = 0; i < changes.size(); ++i) {
                    const Change &c = changes[i];
                    bool replaced = false;
                    for (std::size_t j = 0; j < changes.size() && !replaced; ++j) {
                        const Change &later = changes[j];
                        // A later change replaces this one if the same device made it, or if this
                        // one was confirmed before the later step. Say device 0 writes at step 3
                        // and device 1 at step 7: confirmed at 5, the first value is out;
                        // confirmed at 9, the order of arrival is unknown and both values are
                        // accepted.
                        replaced = later.step > c.step && (later.device == c.device || c.confirmed < later.step);
                    }
                    if (replaced)
                        continue;
                    // The list serves the failure message, so it goes on growing even after a
                    // match was found.
                    candidates << QStringLiteral("%1 (device %2, step %3)").arg(shown(c.value)).arg(c.device).arg(c.step);
                    found = found || c.value == actual;
                }
                if (!found) {
                    fail(QStringLiteral("%1 %2.%3 is %4 on the service; expected one of: %5")
                             .arg(tableName, model.id, QString::fromStdString(field), shown(actual),
                                  candidates.join(QStringLiteral(", "))));
                    co_return;
                }
            }
        }

        // Every device shows exactly the service's active rows, with its values.
        for (std::size_t d = 0; d < m_devices.size(); ++d) {
            auto reading = activeRows(m_devices[d], table);
            const std::vector<Json> local = co_await std::move(reading);
            // Remembers what the device shows. The loop over local rows finds surplus or differing
            // ones, and the later loop over the service's rows uses this set to find missing ones.
            QSet<QString> localIds;
            for (const Json &row : local) {
                const QString id = jStr(row.value("id", Json()));
                localIds.insert(id);
                const Json remote = service.value(id);
                if (!remote.is_object() || !isActive(remote)) {
                    fail(QStringLiteral("device %1 shows %2 %3, which the service does not hold active")
                             .arg(d).arg(tableName, id));
                    co_return;
                }
                // Only tracked fields are compared; columns such as locally_updated describe the
                // local copy and need not match.
                for (const std::string &field : trackedFields(table)) {
                    if (comparable(row.value(field, Json())) != comparable(remote.value(field, Json()))) {
                        fail(QStringLiteral("device %1: %2 %3.%4 is %5 here and %6 on the service")
                                 .arg(d)
                                 .arg(tableName, id, QString::fromStdString(field), shown(row.value(field, Json())),
                                      shown(remote.value(field, Json()))));
                        co_return;
                    }
                }
            }
            for (auto it = service.constBegin(); it != service.constEnd(); ++it) {
                if (isActive(it.value()) && !localIds.contains(it.key())) {
                    fail(QStringLiteral("device %1 lacks %2 %3").arg(d).arg(tableName, it.key()));
                    co_return;
                }
            }
        }
    }
}

} // namespace

QString ScenarioStep::describe() const
{
    // Indexed by the number of the kind, so the texts must stay in the order of the Kind
    // enumeration.
    static const char *const kinds[] = {"create", "edit", "delete", "online", "offline", "load list", "sync", "restart"};
    QString text = QStringLiteral("device %1 %2").arg(device).arg(QLatin1String(kinds[int(kind)]));
    if (kind == Kind::create || kind == Kind::edit || kind == Kind::remove || kind == Kind::loadList)
        text += QLatin1Char(' ') + kTables[table];
    // Prints the raw pick, before edit() or remove() reduces it to a row index.
    if (kind == Kind::edit || kind == Kind::remove)
        text += QStringLiteral(" #%1").arg(pick);
    return text + QStringLiteral(" (values %1, faults %2)").arg(valueSeed).arg(faultSeed);
}

ScenarioRunner::ScenarioRunner(ServerProcess &server, FaultProxy &proxy)
    : m_server(server), m_proxy(proxy)
{
}

int ScenarioRunner::devicesFor(unsigned seed)
{
    // Even seeds give two devices and odd ones three: 6 gives 2, 7 gives 3. generate() and play()
    // both ask here, so they agree on the number.
    return 2 + int(seed % 2);
}

std::vector<ScenarioStep> ScenarioRunner::generate(unsigned seed, int count)
{
    // The same seed gives the same steps on each platform, as the standard fixes the output of
    // mt19937; the unsigned product simply wraps on overflow.
    std::mt19937 rng(seed * 2654435761u + 17);
    const int devices = devicesFor(seed);
    std::vector<ScenarioStep> steps;
    steps.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ScenarioStep step;
        const unsigned roll = rng() % 100;
        using Kind = ScenarioStep::Kind;
        // The limits add up to these shares in 100: create 22, edit 28, remove 8, offline 6,
        // online 7, load list 9, synchronise 14, restart 6. A roll of 60 falls between 58 and 64
        // and takes the device offline.
        step.kind = roll < 22   ? Kind::create
                    : roll < 50 ? Kind::edit
                    : roll < 58 ? Kind::remove
                    : roll < 64 ? Kind::goOffline
                    : roll < 71 ? Kind::goOnline
                    : roll < 80 ? Kind::loadList
                    : roll < 94 ? Kind::sync
                                : Kind::restart;
        step.device = int(rng() % unsigned(devices));
        step.table = int(rng() % 3);
        // Drawn for each step whether its kind uses them or not, so every step takes the same
        // number of draws from the sequence.
        step.pick = rng();
        step.valueSeed = rng();
        step.faultSeed = rng();
        steps.push_back(step);
    }
    return steps;
}

ScenarioOutcome ScenarioRunner::run(unsigned seed, const std::vector<ScenarioStep> &steps)
{
    // The new run number gives each replay an account of its own. The Play object stays in this
    // frame until the wait ends, as its coroutines work on its members.
    Play play(m_server, m_proxy, seed, steps, ++m_runs);
    return TestWait::await(play.play(), 300000);
}

// Replays the scenario with pieces left out and keeps each shorter list that still fails. maxRuns
// limits the replays; if it is reached, the shortest list found so far is returned.
std::vector<ScenarioStep> ScenarioRunner::shrink(unsigned seed, std::vector<ScenarioStep> steps, int maxRuns)
{
    int runs = 0;
    // Starts with half the list: 40 steps are first tried without 0 to 19. At least 1, so that a
    // list of one step is tried as well.
    for (std::size_t chunk = std::max<std::size_t>(1, steps.size() / 2); chunk >= 1 && runs < maxRuns;) {
        bool removed = false;
        for (std::size_t at = 0; at < steps.size() && runs < maxRuns;) {
            std::vector<ScenarioStep> fewer = steps;
            // The end is clipped to the list, as the last piece may be shorter than chunk.
            fewer.erase(fewer.begin() + long(at), fewer.begin() + long(std::min(steps.size(), at + chunk)));
            ++runs;
            // Any failure counts, whatever its message. After a removal the index stays, because
            // the next piece has moved into that place; otherwise it moves on by one piece.
            if (!run(seed, fewer).passed) {
                steps = std::move(fewer);
                removed = true;
            } else {
                at += chunk;
            }
        }
        // After a pass that removed something the same size is tried again, as a piece needed
        // before may have become superfluous. Otherwise the size is halved, and a pass of single
        // steps without a removal ends the search.
        if (!removed) {
            if (chunk == 1)
                break;
            chunk /= 2;
        }
    }
    return steps;
}

QString ScenarioRunner::describe(const std::vector<ScenarioStep> &steps)
{
    QStringList lines;
    for (std::size_t i = 0; i < steps.size(); ++i)
        lines << QStringLiteral("  %1. %2").arg(i + 1).arg(steps[i].describe());
    return lines.join(QLatin1Char('\n'));
}
