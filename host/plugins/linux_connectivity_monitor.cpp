/*
 * Turns Qt's reachability and transport reports into connection kinds and tells listeners when
 * they change. The constructor takes the first reading; each later backend signal leads through
 * refresh and publish to deliver, which compares, stores and calls out. m_kinds and m_listeners
 * have no lock, so subscribing, unsubscribing and reading the kinds belong on the monitor's
 * thread.
 */
#include "linux_connectivity_monitor.h"
#include "plugin_log.h"

#include <QDebug>
#include <QThread>

#include <vector>

// Starting with Other means connected, and that stays the answer when no backend loads.
LinuxConnectivityMonitor::LinuxConnectivityMonitor(QObject *parent)
    : QObject(parent)
    , m_kinds{QString::fromLatin1(ConnectivityKind::Other)}
{
    m_haveBackend = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation *info = m_haveBackend ? QNetworkInformation::instance() : nullptr;
    if (!info) {
        m_haveBackend = false;
        qCDebug(lcPlugins) << "LinuxConnectivityMonitor: no network information backend; treating the computer as connected";
        return;
    }
    // Backends may signal from their own threads; `this` as context brings
    // the call to the monitor's thread.
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { refresh(); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { refresh(); });
    m_kinds = kindsFor(info->reachability(), info->transportMedium());
}

QStringList LinuxConnectivityMonitor::kindsFor(QNetworkInformation::Reachability reachability,
                                               QNetworkInformation::TransportMedium medium)
{
    // Checked before the medium: Disconnected with WiFi gives None, while Unknown with WiFi gives
    // Wifi.
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return {QString::fromLatin1(ConnectivityKind::None)};
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QString::fromLatin1(ConnectivityKind::Ethernet)};
    case QNetworkInformation::TransportMedium::WiFi:
        return {QString::fromLatin1(ConnectivityKind::Wifi)};
    case QNetworkInformation::TransportMedium::Cellular:
        return {QString::fromLatin1(ConnectivityKind::Mobile)};
    default:
        // Reachable (or unknown) over something the backend cannot name.
        return {QString::fromLatin1(ConnectivityKind::Other)};
    }
}

QStringList LinuxConnectivityMonitor::currentKinds() const
{
    return m_kinds;
}

// Ids count up from 1 and are not reused. A new listener is not told the present kinds; it has to
// ask currentKinds().
int LinuxConnectivityMonitor::subscribe(Listener listener)
{
    const int id = m_nextId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void LinuxConnectivityMonitor::unsubscribe(int id)
{
    m_listeners.erase(id);
}

void LinuxConnectivityMonitor::refresh()
{
    QNetworkInformation *info = QNetworkInformation::instance();
    if (info)
        publish(kindsFor(info->reachability(), info->transportMedium()));
}

void LinuxConnectivityMonitor::publish(const QStringList &kinds)
{
    if (QThread::currentThread() != thread()) {
        // The list is captured by value because the caller's may be gone when the queued call
        // runs.
        QMetaObject::invokeMethod(this, [this, kinds] { deliver(kinds); }, Qt::QueuedConnection);
        return;
    }
    deliver(kinds);
}

void LinuxConnectivityMonitor::deliver(const QStringList &kinds)
{
    // Compared here and not in publish, because m_kinds may be read only on this thread.
    if (kinds == m_kinds)
        return;
    // Stored before the calls, so a listener that asks currentKinds() sees the new value.
    m_kinds = kinds;
    // A listener may unsubscribe (itself or others) while being told.
    std::vector<int> ids;
    ids.reserve(m_listeners.size());
    for (const auto &entry : m_listeners)
        ids.push_back(entry.first);
    for (int id : ids) {
        const auto it = m_listeners.find(id);
        if (it == m_listeners.end() || !it->second)
            continue;
        // Called through a copy: a listener that unsubscribes itself would otherwise destroy the
        // function while it runs.
        const Listener listener = it->second;
        listener(kinds);
    }
}
