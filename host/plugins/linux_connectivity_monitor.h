#pragma once

#include "platform/connectivity_monitor.h"

#include <QNetworkInformation>
#include <QObject>

#include <map>

// Connection kinds from QNetworkInformation. When no backend with
// reachability loads (no network manager, no system bus), the computer is
// taken to be always connected. Listeners are called on the thread that
// created the monitor (the UI thread), only when the kinds change.
class LinuxConnectivityMonitor : public QObject, public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit LinuxConnectivityMonitor(QObject *parent = nullptr);

    QStringList currentKinds() const override;
    int subscribe(Listener listener) override;
    void unsubscribe(int id) override;

    // The kinds for a reachability and a transport medium.
    static QStringList kindsFor(QNetworkInformation::Reachability reachability,
                                QNetworkInformation::TransportMedium medium);

    // Takes a new set of kinds from any thread and tells the listeners on
    // the monitor's own thread if it differs from the last one.
    void publish(const QStringList &kinds);

private:
    void deliver(const QStringList &kinds);
    void refresh();

    QStringList m_kinds;
    bool m_haveBackend = false;
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
};
