#pragma once

#include <QString>

namespace srv {

// Hands SMS codes to an operator-provided command (for example a script that
// calls a carrier's API). The command runs without a shell; it gets one JSON
// object {"phone", "code", "purpose"} on its standard input, so the code never
// shows in process lists, and exit status 0 means sent.
class SmsGateway
{
public:
    explicit SmsGateway(QString command = {}) : _command(std::move(command)) {}

    bool configured() const { return !_command.trimmed().isEmpty(); }
    // False (with a reason for the log) when the command fails or takes
    // longer than 15 seconds.
    bool deliver(const QString &phone, const QString &code, const QString &purpose,
                 QString *failure) const;

private:
    QString _command;
};

} // namespace srv
