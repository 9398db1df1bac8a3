/*
 * Uses a name on the D-Bus session bus to let one process per data folder act as the primary.
 * serviceName() derives the name from the folder and claim() tries to take it; a process that is
 * told Secondary can use activatePrimary() to reach the owner's Activate() slot. m_owner records
 * success, so the destructor gives back only what this object holds.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusMessage>
#include <QDir>
#include <QWidget>
#include <QtDebug>

QString SingleInstance::serviceName(const QString &dataFolder)
{
    // A bus name element may not start with a digit: the hash follows "db".
    const QByteArray folder = QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8();
    // The path was made absolute and cleaned first, so "/a/x/../b" and "/a/b" give the same name.
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("app.tallymere.Tallymere.db") + QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(QString serviceName, QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_service(std::move(serviceName))
    , m_bus(std::move(bus))
{
}

SingleInstance::~SingleInstance()
{
    if (m_owner) {
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
        m_bus.unregisterService(m_service);
    }
}

SingleInstance::Role SingleInstance::claim()
{
    // Without a bus there is no telling whether another process runs, so the start goes on alone.
    if (!m_bus.isConnected() || !m_bus.interface())
        return Role::Alone;
    // The object first, so that a second start that finds the name can
    // always call it.
    if (!m_bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        qWarning().noquote() << "Tallymere: could not publish the window on the session bus:"
                             << m_bus.lastError().message();
        return Role::Alone;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
            m_service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_owner = true;
        return Role::Primary;
    }
    // Withdrawn whenever the name was not won. Only a valid "not registered" answer means that
    // another process owns it; errors end as Alone.
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered)
        return Role::Secondary;
    qWarning().noquote() << "Tallymere: the session bus refused the instance name:" << reply.error().message();
    return Role::Alone;
}

bool SingleInstance::activatePrimary(int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(kObjectPath),
                                                       QString::fromLatin1(kInterface),
                                                       QStringLiteral("Activate"));
    // The owner may be this very process (tests): keep its events flowing.
    const QDBusMessage answer = m_bus.call(call, QDBus::BlockWithGui, timeoutMs);
    // An error reply and a timeout both give false.
    return answer.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate()
{
    if (QWidget *window = m_window) {
        // Clears just the minimized bit, so a maximized window comes back maximized.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    }
    // Sent even when no window is set.
    emit activated();
}
