/*
 * Starts a dbus-daemon on a socket in a temporary folder and hands out connections to it. A test
 * calls start() first; once that returns true, address() and connect() lead to the running daemon.
 * The destructor stops the process, so the object has to outlive every use of the bus.
 */
#pragma once

// A D-Bus daemon of the test's own, with no activatable services: nothing
// answers on it unless the test starts or registers it. Header-only so each
// host test can include it.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // The body runs before the members are destroyed, so the daemon is gone before its folder is
    // removed. It gets 3 seconds to end by itself, then is killed; the last wait collects the
    // killed process.
    ~PrivateSessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000))
                m_daemon.kill();
            m_daemon.waitForFinished(1000);
        }
    }

    // Starts the daemon; false (with the reason) when it cannot.
    bool start(QString *why)
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (exe.isEmpty()) {
            *why = QStringLiteral("dbus-daemon is not installed");
            return false;
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            *why = file.errorString();
            return false;
        }
        // `%1` becomes the temporary folder, so each instance has its own socket. The policy lets
        // any client own any name, which is what allows a test to register a fake service.
        file.write(QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <type>session</type>\n"
                "  <listen>unix:path=%1/bus</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n")
                           .arg(m_dir.path())
                           .toUtf8());
        // Closing flushes the text to disk; the daemon reads the file as soon as it starts.
        file.close();
        // Without `--nofork` the daemon could detach, and the destructor would no longer reach it
        // through m_daemon.
        m_daemon.start(exe, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000)) {
            *why = m_daemon.errorString();
            return false;
        }
        // Waits up to 5 seconds in slices of 100 ms for a complete line. waitForReadyRead() needs
        // no running event loop.
        QDeadlineTimer deadline(5000);
        while (!m_daemon.canReadLine() && !deadline.hasExpired())
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (m_address.isEmpty()) {
            *why = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
            return false;
        }
        return true;
    }

    QString address() const { return m_address; }

    // A new connection of its own to this bus.
    QDBusConnection connect(const QString &name) const
    {
        // Qt keeps connections process-wide under their name, so two peers on this bus need two
        // different names.
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Waits until `service` has an owner on `bus`.
    static bool waitForService(const QDBusConnection &bus, const QString &service, int timeoutMs)
    {
        // interface() is null on a broken connection, which then simply runs into the timeout. The
        // sleep processes no events, so a service that this thread's event loop has yet to
        // register cannot appear meanwhile. A timeout of 0 returns false without looking.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (bus.interface() && bus.interface()->isServiceRegistered(service))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    // Declared before m_daemon so that it is destroyed after it.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};
