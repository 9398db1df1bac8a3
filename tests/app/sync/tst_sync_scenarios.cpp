// Randomised multi-device runs through a fault proxy against the real
// service (see sync_scenario.h). CI runs a fixed set of seeds; the long run
// (scripts/sync-scenarios, or TALLYMERE_SCENARIOS=<count> with the test
// function longRun) runs many more. A failing seed is printed with the
// shortest list of steps that still fails.

#include "sync_scenario.h"

#include "fault_proxy.h"
#include "server_process.h"
#include "test_platform.h"

#include "services/auth_service.h"
#include "services/service_settings.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

// Replays generated step lists, one per seed, against a server and a fault proxy that the whole
// suite shares, and turns a failing seed into a text report. Both test functions go through
// runSeed, where an empty string means the seed passed. ciSeeds ends a data row at its failure,
// while longRun collects reports over its whole range and fails once at the end.
class TestSyncScenarios : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ciSeeds_data();
    void ciSeeds();
    void longRun();

private:
    // Runs one seed; on failure, the seed and the shortest failing steps.
    QString runSeed(unsigned seed, bool shrinkOnFailure);

    // Declared in the order they are built: the proxy needs the server's port, and the runner is
    // built from both, so teardown goes the other way.
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<ScenarioRunner> m_runner;
};

void TestSyncScenarios::initTestCase()
{
    m_platform = std::make_unique<TestPlatform>();
    m_server = std::make_unique<ServerProcess>();
    // On failure this returns at once and leaves the proxy and runner null; QtTest then skips the
    // test functions.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_proxy = std::make_unique<FaultProxy>(m_server->port());
    m_runner = std::make_unique<ScenarioRunner>(*m_server, *m_proxy);
}

void TestSyncScenarios::cleanupTestCase()
{
    m_runner.reset();
    m_proxy.reset();
    m_server.reset();
    ServiceSettings::overrideBaseUrl(QString());
    m_platform.reset();
}

QString TestSyncScenarios::runSeed(unsigned seed, bool shrinkOnFailure)
{
    const std::vector<ScenarioStep> steps = ScenarioRunner::generate(seed);
    const ScenarioOutcome outcome = m_runner->run(seed, steps);
    if (outcome.passed)
        return {};
    // The failure text goes in last, so a percent sign with a digit inside it is not taken for a
    // place marker by a later arg().
    QString report = QStringLiteral("seed %1 (%2 devices) failed: %3").arg(seed).arg(ScenarioRunner::devicesFor(seed)).arg(outcome.failure);
    if (shrinkOnFailure) {
        const std::vector<ScenarioStep> shortest = m_runner->shrink(seed, steps);
        // Run again because the shortened list may fail with another message than the full one. A
        // pass here is written into the report, which still counts as a failure.
        const ScenarioOutcome again = m_runner->run(seed, shortest);
        report += QStringLiteral("\nshortest failing steps (%1 of %2):\n%3\nits failure: %4")
                      .arg(shortest.size())
                      .arg(steps.size())
                      .arg(ScenarioRunner::describe(shortest), again.passed ? QStringLiteral("(passed on replay)") : again.failure);
    }
    return report;
}

void TestSyncScenarios::ciSeeds_data()
{
    QTest::addColumn<unsigned>("seed");
    for (unsigned seed = 1; seed <= 24; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void TestSyncScenarios::ciSeeds()
{
    QFETCH(unsigned, seed);
    const QString failure = runSeed(seed, true);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestSyncScenarios::longRun()
{
    // Gives 0 when the variable is unset or not a number, so both skip the run.
    const int count = qEnvironmentVariableIntValue("TALLYMERE_SCENARIOS");
    if (count <= 0)
        QSKIP("set TALLYMERE_SCENARIOS=<count> (and TALLYMERE_SCENARIO_FIRST=<seed>) for the long run");
    // An unset first seed reads as 0 and becomes 1. First 100 with count 50 runs seeds 100 to 149.
    const unsigned first = unsigned(qMax(1, qEnvironmentVariableIntValue("TALLYMERE_SCENARIO_FIRST")));
    QElapsedTimer clock;
    clock.start();
    int passed = 0;
    QStringList failures;
    for (int i = 0; i < count; ++i) {
        const unsigned seed = first + unsigned(i);
        // The first three failures are shrunk; later ones report just the seed and its message.
        const QString failure = runSeed(seed, failures.size() < 3);
        if (failure.isEmpty())
            ++passed;
        else
            failures << failure;
        if ((i + 1) % 50 == 0)
            qInfo().noquote() << QStringLiteral("%1 of %2 scenarios run, %3 passed, %4 s").arg(i + 1).arg(count).arg(passed).arg(clock.elapsed() / 1000.0, 0, 'f', 1);
    }
    qInfo().noquote() << QStringLiteral("scenarios: %1 passed of %2 (seeds %3-%4) in %5 s")
                             .arg(passed).arg(count).arg(first).arg(first + unsigned(count) - 1)
                             .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
    for (const QString &failure : failures)
        qInfo().noquote() << failure;
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 scenarios failed").arg(failures.size())));
}

QTEST_GUILESS_MAIN(TestSyncScenarios)
#include "tst_sync_scenarios.moc"
