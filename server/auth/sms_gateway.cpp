/*
 * Runs the configured command once per code and blocks the calling thread until it ends or times
 * out. Each failing path fills the optional reason and returns false.
 */
#include "auth/sms_gateway.h"

#include "http/json.h"

#include <QProcess>

namespace srv {

bool SmsGateway::deliver(const QString &phone, const QString &code, const QString &purpose,
                         QString *failure) const
{
    // Splits on spaces and honours double quotes, but shell features such as pipes or variables
    // have no effect.
    QStringList parts = QProcess::splitCommand(_command);
    if (parts.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("no SMS command configured");
        return false;
    }
    const QString program = parts.takeFirst();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, parts);
    if (!process.waitForStarted(5000)) {
        if (failure)
            *failure = QStringLiteral("SMS command did not start: ") + process.errorString();
        return false;
    }
    Json message = Json::object();
    message["phone"] = phone.toStdString();
    message["code"] = code.toStdString();
    message["purpose"] = purpose.toStdString();
    process.write(dumpJson(message));
    // Signals end of input; a command that reads to the end would otherwise wait until the
    // time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(15000)) {
        process.kill();
        // Gives the killed process a moment to be reaped before QProcess is destroyed.
        process.waitForFinished(1000);
        if (failure)
            *failure = QStringLiteral("SMS command timed out");
        return false;
    }
    // A crash counts as failure whatever the exit code says.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (failure)
            *failure = QStringLiteral("SMS command failed with status %1").arg(process.exitCode());
        return false;
    }
    return true;
}

} // namespace srv
