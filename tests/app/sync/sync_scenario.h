#pragma once

// Randomised multi-device runs against the real service: two or three
// devices of one user, each with its own SQLite file, feature services and
// SyncManager, talk to tallymere-server through a FaultProxy that delays
// requests and drops connections before or after the service answered. The
// steps (create / edit / delete a person, task or transaction, online or
// offline; a device going on- or offline; a tab loading its list; a
// synchronisation; a restart with the same files) come from a seed. At the
// end every device goes online and synchronises until nothing is left to
// send, and the run checks:
//   - every device's active rows equal the service's active rows;
//   - each changed field holds a change that no later change replaced (a
//     change is replaced by a later one of the same device, or by one made
//     after it had reached the service); a deleted record is deleted
//     everywhere;
//   - no record exists twice (every record on the service is one the devices
//     created);
//   - every local file passes PRAGMA integrity_check.

#include <QString>
#include <QStringList>

#include <vector>

class FaultProxy;
class ServerProcess;

struct ScenarioStep {
    enum class Kind { create, edit, remove, goOnline, goOffline, loadList, sync, restart };
    Kind kind = Kind::sync;
    int device = 0;
    int table = 0;          // 0 persons, 1 tasks, 2 transactions
    unsigned pick = 0;      // which of the device's records (taken modulo their number)
    unsigned valueSeed = 0; // values of a create or an edit
    unsigned faultSeed = 0; // the faults of this step's requests

    QString describe() const;
};

struct ScenarioOutcome {
    bool passed = true;
    QString failure; // what was wrong, when not passed
};

class ScenarioRunner {
public:
    // Uses `server` directly for sign-ins and `proxy` (in front of it) for
    // everything the devices send.
    ScenarioRunner(ServerProcess &server, FaultProxy &proxy);

    static int devicesFor(unsigned seed);
    static std::vector<ScenarioStep> generate(unsigned seed, int steps = 32);

    // One run of the steps with a new user and new local files.
    ScenarioOutcome run(unsigned seed, const std::vector<ScenarioStep> &steps);
    // The shortest list found (by removing steps) that still fails.
    std::vector<ScenarioStep> shrink(unsigned seed, std::vector<ScenarioStep> steps, int maxRuns = 80);

    static QString describe(const std::vector<ScenarioStep> &steps);

private:
    ServerProcess &m_server;
    FaultProxy &m_proxy;
    int m_runs = 0;
};
