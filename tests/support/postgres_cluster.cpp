/*
 * Drives PostgreSQL's own command-line tools to build and run a disposable server. start() finds
 * the tools, makes the temporary folder, then runs initdb and pg_ctl; restart() and
 * createDatabase() refuse to work until that has succeeded. Each tool goes through run(), which
 * blocks until the tool ends and leaves the reason for a failure in _error. stop() shuts the
 * server down before the folder is deleted.
 */
#include "postgres_cluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString PostgresCluster::binDir()
{
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text "9" would come before "16". A name that is not a whole
    // number, such as "9.6", converts to 0 and goes last.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &version : versions) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()
            && QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
            return bin;
    }
    return {};
}

PostgresCluster::PostgresCluster() = default;

PostgresCluster::~PostgresCluster()
{
    stop();
}

QString PostgresCluster::socketDir() const
{
    return _dir ? _dir->path() : QString();
}

// Needs _dir to exist and _asPostgresUser to be settled, so start() sets both before its first
// call.
bool PostgresCluster::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    // Error output is merged in so that readAll() below can put the tool's own message into
    // _error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(_dir->path());
    if (_asPostgresUser) {
        process.setProgram(QStringLiteral("runuser"));
        // The "--" ends runuser's options; what follows, such as initdb's -D, belongs to the
        // program.
        process.setArguments(QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                         program} + arguments);
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }
    process.start();
    if (!process.waitForStarted(10000)) {
        _error = program + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Gives the killed process a moment to end before the QProcess is destroyed.
        process.waitForFinished(2000);
        _error = program + QStringLiteral(" timed out");
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        _error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool PostgresCluster::start()
{
    const QString bin = binDir();
    if (bin.isEmpty()) {
        _error = QStringLiteral("PostgreSQL is not installed");
        return false;
    }
    _dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tallymere-pg-XXXXXX"));
    if (!_dir->isValid()) {
        _error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    _asPostgresUser = ::geteuid() == 0;
    if (_asPostgresUser) {
        const passwd *user = ::getpwnam("postgres");
        if (!user) {
            _error = QStringLiteral("running as root, but there is no postgres system user");
            return false;
        }
        // The folder was created by root for its owner alone, so the postgres user could not enter
        // it without this.
        if (::chown(QFile::encodeName(_dir->path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            _error = QStringLiteral("cannot hand the temporary folder to the postgres user");
            return false;
        }
    }
    const QString data = _dir->path() + QStringLiteral("/data");
    // Trust authentication removes the need for a password, and the fixed encoding and locale keep
    // text handling and sort order the same on every machine.
    if (!run(bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
              QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
             120000))
        return false;
    if (!control(QStringLiteral("start")))
        return false;
    // Set only after pg_ctl reports success; restart(), createDatabase() and stop() all rely on
    // it.
    _running = true;
    return true;
}

bool PostgresCluster::control(const QString &action)
{
    // An empty listen_addresses turns TCP off, so the port merely names the socket file inside the
    // folder and clusters in different folders can share 5432. The settings that are off trade
    // crash durability for speed, which throwaway data can afford.
    const QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses='' -c fsync=off "
                                           "-c synchronous_commit=off -c full_page_writes=off "
                                           "-c max_connections=200")
                                .arg(_dir->path())
                                .arg(_port);
    // -w waits until the server is ready, for at most 60 seconds; run() allows 90, so pg_ctl gives
    // up and reports by itself first. The fast mode matters to a restart, which ends open sessions
    // instead of waiting for them.
    return run(binDir() + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), _dir->path() + QStringLiteral("/data"), QStringLiteral("-o"), options,
                QStringLiteral("-l"), _dir->path() + QStringLiteral("/postgres.log"), QStringLiteral("-m"),
                QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), action},
               90000);
}

bool PostgresCluster::restart()
{
    if (!_running) {
        _error = QStringLiteral("the cluster is not running");
        return false;
    }
    return control(QStringLiteral("restart"));
}

QString PostgresCluster::createDatabase(const QString &name)
{
    // One leading character plus up to 62 more makes 63, PostgreSQL's limit for a name. The narrow
    // set also lets the name go into the URL unescaped.
    static const QRegularExpression valid(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!valid.match(name).hasMatch()) {
        _error = QStringLiteral("database names are lower-case letters, digits and _");
        return {};
    }
    if (!_running) {
        _error = QStringLiteral("the cluster is not running");
        return {};
    }
    if (!run(binDir() + QStringLiteral("/createdb"),
             {QStringLiteral("-h"), _dir->path(), QStringLiteral("-p"), QString::number(_port),
              QStringLiteral("-U"), QStringLiteral("postgres"), name},
             60000))
        return {};
    // The host part is left empty and the socket folder is given as a parameter, as there is no
    // TCP address to connect to.
    return QStringLiteral("postgresql://postgres@/%1?host=%2&port=%3").arg(name, _dir->path()).arg(_port);
}

void PostgresCluster::stop()
{
    if (_running) {
        // Immediate mode skips the orderly shutdown, since the data is deleted next. The result is
        // not checked, so the folder goes either way.
        run(binDir() + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), _dir->path() + QStringLiteral("/data"), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
            60000);
        _running = false;
    }
    // Destroying the QTemporaryDir deletes the folder; a second stop() then finds nothing to do.
    _dir.reset();
}
