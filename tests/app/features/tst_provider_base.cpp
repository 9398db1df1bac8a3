// The shared provider base: an operation whose provider is deleted while its
// request is out stops there (it ends with OwnerGone and touches nothing),
// for every provider.

#include "feature_fixture.h"

#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "providers/transaction_provider.h"
#include "services/local_notification_service.h"
#include "services/person_service.h"
#include "services/reminder_service.h"
#include "services/task_service.h"
#include "services/transaction_service.h"
#include "utils/owner_gone.h"

#include <QtTest>

using namespace Features;

namespace {

// Shared between the test and the coroutine that fills it, so neither depends on the other still
// being alive when the flags are written or read.
struct Outcome {
    bool done = false;
    bool gone = false;
    bool failed = false;
};

// Takes the task by value, so the coroutine frame keeps it alive across the wait even though the
// caller passes a temporary. No exception leaves here; how the task ended can only be read from
// the flags.
QCoro::Task<void> watch(QCoro::Task<void> task, std::shared_ptr<Outcome> out)
{
    try {
        co_await std::move(task);
    } catch (const OwnerGone &) {
        // Must stand before the catch-all, which would otherwise count a deleted owner as an
        // ordinary failure.
        out->gone = true;
    } catch (...) {
        out->failed = true;
    }
    // Set last, so a test that has seen done can rely on the other two flags being final.
    out->done = true;
}

// One provider kind over the fixture's services.
struct Providers {
    // The services are declared before the providers that hold pointers to them. Members are
    // destroyed in reverse order, so the providers still alive go first and never outlive their
    // services.
    LocalStoreFixture store;
    ScriptedHttpServer http;
    PersonService persons{&store.db, &store.account};
    TaskService tasks{&store.db, &store.account};
    TransactionService money{&store.db, &store.account};
    LocalNotificationService notifications{nullptr};
    ReminderService reminders;
    std::unique_ptr<PersonProvider> personProvider = std::make_unique<PersonProvider>(&persons);
    std::unique_ptr<TaskProvider> taskProvider = std::make_unique<TaskProvider>(&tasks, &notifications, &reminders);
    std::unique_ptr<TransactionProvider> moneyProvider = std::make_unique<TransactionProvider>(&money);

    Providers()
    {
        persons.setBaseUrl(http.baseUrl());
        tasks.setBaseUrl(http.baseUrl());
        money.setBaseUrl(http.baseUrl());
        store.account.setToken(QStringLiteral("tok"));
    }

    // The list load of `kind` and the path it asks for.
    QCoro::Task<void> load(const QString &kind)
    {
        if (kind == QLatin1String("person"))
            return personProvider->loadPersons(QStringLiteral("u1"), true);
        if (kind == QLatin1String("task"))
            return taskProvider->loadTasks(QStringLiteral("u1"));
        return moneyProvider->loadTransactions(QStringLiteral("u1"));
    }
    static QString path(const QString &kind)
    {
        if (kind == QLatin1String("person"))
            return QStringLiteral("/persons/");
        if (kind == QLatin1String("task"))
            return QStringLiteral("/tasks/");
        return QStringLiteral("/transactions/");
    }
    // Resetting the unique_ptr deletes the provider at once, even if its load is still suspended.
    // The services stay, so only the owner of the operation disappears.
    void remove(const QString &kind)
    {
        if (kind == QLatin1String("person"))
            personProvider.reset();
        else if (kind == QLatin1String("task"))
            taskProvider.reset();
        else
            moneyProvider.reset();
    }
    // Gives null once remove() has run for that kind, so ask for the loading state before
    // removing.
    ProviderBase *provider(const QString &kind) const
    {
        if (kind == QLatin1String("person"))
            return personProvider.get();
        if (kind == QLatin1String("task"))
            return taskProvider.get();
        return moneyProvider.get();
    }
};

} // namespace

class TstProviderBase : public QObject {
    Q_OBJECT

private slots:
    void init() { _platform = std::make_unique<TestPlatform>(); }
    void cleanup() { _platform.reset(); }

    void deletedWhileWaitingStops_data();
    void deletedWhileWaitingStops();

private:
    std::unique_ptr<TestPlatform> _platform;
};

void TstProviderBase::deletedWhileWaitingStops_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("person") << QStringLiteral("person");
    QTest::newRow("task") << QStringLiteral("task");
    QTest::newRow("transaction") << QStringLiteral("transaction");
}

void TstProviderBase::deletedWhileWaitingStops()
{
    QFETCH(QString, kind);
    Providers f;
    // The answer is held back until the provider is gone.
    f.http.on("GET", Providers::path(kind), ScriptedHttpServer::json(200, Json{{"items", Json::array()}}, 300));
    // The test keeps its own reference, because the coroutine may end long after watch() has
    // returned.
    auto outcome = std::make_shared<Outcome>();
    watch(f.load(kind), outcome);
    // Waiting for the request to reach the server proves that the load is suspended on its answer.
    // Deleting earlier could miss the wait this test is about.
    QTRY_COMPARE(f.http.requests().size(), 1);
    QVERIFY(f.provider(kind)->isLoading());
    f.remove(kind);

    // The operation ended at its wait, neither finishing nor failing.
    QTRY_VERIFY(outcome->done);
    // Checked besides done, since a load that simply finished would also set done.
    QVERIFY(outcome->gone);
    QVERIFY(!outcome->failed);
}

QTEST_GUILESS_MAIN(TstProviderBase)
#include "tst_provider_base.moc"
