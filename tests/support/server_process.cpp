/*
 * Runs a server executable as a child process so that a test can talk to it over loopback. start()
 * builds the command line and environment, launches the child and reads its standard output until
 * a port is announced; stop() ends it and keeps the exit code. The data folder and the port
 * outlive a stopped child, so a second start() passes both again. start() and stop() block the
 * calling thread, and a failed start leaves its reason in _error.
 */
#include "server_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

ServerProcess::ServerProcess() : ServerProcess(Options{}) {}

ServerProcess::ServerProcess(Options options) : _options(std::move(options)) {}

ServerProcess::~ServerProcess()
{
    // Runs before the members are destroyed, so the child has its chance to end on SIGTERM while
    // the data folder still exists; QProcess's own destructor would kill it outright.
    stop();
}

QString ServerProcess::executablePath()
{
    QString binary = qEnvironmentVariable("TALLYMERE_BINARY_DIR");
    // Without the variable the build folder is taken as the parent of the test's own folder: a
    // test in build/tests looks for build/bin/tallymere-server.
    if (binary.isEmpty())
        binary = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(".."));
    return QDir(binary).absoluteFilePath(QStringLiteral("bin/tallymere-server"));
}

bool ServerProcess::start()
{
    if (isRunning())
        return true;
    const QString program = executablePath();
    if (!QFileInfo(program).isExecutable()) {
        _error = QStringLiteral("tallymere-server not found at ") + program;
        return false;
    }
    // A start after stop() keeps the data folder and the port: the same
    // service comes back, as it does after a restart on a server.
    if (!_data)
        _data = std::make_unique<QTemporaryDir>();
    if (!_data->isValid()) {
        _error = QStringLiteral("cannot create a temporary data folder");
        return false;
    }
    QStringList arguments = {QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--port"), QString::number(_port),
                             QStringLiteral("--data"), _data->path(),
                             QStringLiteral("--threads"), QStringLiteral("2")};
    if (_options.dev && !_options.extraArguments.contains(QStringLiteral("--no-dev"))
        && !_options.extraArguments.contains(QStringLiteral("--sms-command")))
        arguments << QStringLiteral("--dev");
    if (!_options.extraArguments.contains(QStringLiteral("--rate-scale")))
        arguments << QStringLiteral("--rate-scale") << QStringLiteral("1000");
    arguments << _options.extraArguments;

    _process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Values inherited from the shell that runs the tests must not choose the server's database or
    // SMS command.
    environment.remove(QStringLiteral("TALLYMERE_DATABASE_URL"));
    environment.remove(QStringLiteral("TALLYMERE_SMS_COMMAND"));
    // The URL (which may hold a password) goes through the environment, not argv.
    if (!_options.databaseUrl.isEmpty())
        environment.insert(QStringLiteral("TALLYMERE_DATABASE_URL"), _options.databaseUrl);
    _process->setProcessEnvironment(environment);
    // The request log goes to a file: a pipe nobody drains would stall the server.
    _process->setStandardErrorFile(QDir(_data->path()).filePath(QStringLiteral("server.log")), QIODevice::Append);
    _process->setProgram(program);
    _process->setArguments(arguments);
    _process->start();
    // This limit covers the launch alone; startTimeoutMs starts counting afterwards, for the port
    // line.
    if (!_process->waitForStarted(5000)) {
        _error = QStringLiteral("tallymere-server did not start: ") + _process->errorString();
        _process.reset();
        return false;
    }

    static const QRegularExpression line(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
    QByteArray out;
    QDeadlineTimer deadline(_options.startTimeoutMs);
    while (!deadline.hasExpired()) {
        // A child that exits early ends the wait at once instead of using up the whole timeout.
        if (_process->state() == QProcess::NotRunning)
            break;
        _process->waitForReadyRead(100);
        out += _process->readAllStandardOutput();
        const int newline = out.indexOf('\n');
        if (newline >= 0) {
            const auto match = line.match(QString::fromUtf8(out.left(newline)).trimmed());
            if (match.hasMatch()) {
                _port = quint16(match.captured(1).toUInt());
                return true;
            }
            break;
        }
    }
    _error = QStringLiteral("tallymere-server did not report its port; output: ")
        + QString::fromUtf8(out) + QStringLiteral("; log: ") + QString::fromUtf8(log());
    _process->kill();
    _process->waitForFinished(3000);
    _process.reset();
    return false;
}

bool ServerProcess::stop()
{
    // With no child this repeats the last result; before any run _exitCode is -1, so the answer is
    // false.
    if (!_process)
        return _exitCode == 0;
    if (_process->state() != QProcess::NotRunning) {
        _process->terminate();
        if (!_process->waitForFinished(10000)) {
            _process->kill();
            _process->waitForFinished(3000);
        }
    }
    // A child that crashed or had to be killed has no meaningful exit code and counts as -1.
    _exitCode = _process->exitStatus() == QProcess::NormalExit ? _process->exitCode() : -1;
    _process.reset();
    return _exitCode == 0;
}

bool ServerProcess::isRunning() const
{
    return _process && _process->state() != QProcess::NotRunning;
}

QString ServerProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

QString ServerProcess::dataDir() const
{
    return _data ? _data->path() : QString();
}

QByteArray ServerProcess::log()
{
    if (!_data)
        return {};
    QFile file(QDir(_data->path()).filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
