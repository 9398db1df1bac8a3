#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// One running program per local database. The first start owns a name on
// the session bus (one name per data folder, so separate homes or test
// folders do not meet); a later start finds the name taken, asks the owner
// to raise its window over the bus and ends instead of opening the same
// database a second time. Without a session bus every start runs on its own.
//
// Bus interface "app.tallymere.Tallymere", object kObjectPath:
//   Activate()   shows the window (unminimised), raises and focuses it.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tallymere.Tallymere")
public:
    static constexpr const char *kObjectPath = "/app/tallymere/Tallymere";
    static constexpr const char *kInterface = "app.tallymere.Tallymere";

    enum class Role {
        Primary,   // this start owns the name: run, and answer Activate
        Secondary, // another start owns it: ask it to show itself, then end
        Alone,     // no session bus: run without the check
    };

    // The bus name for the database kept in `dataFolder`.
    static QString serviceName(const QString &dataFolder);

    SingleInstance(QString serviceName, QDBusConnection bus, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name, or learns who holds it. Call once.
    Role claim();
    // Secondary: asks the owner to show its window; true when it answered.
    bool activatePrimary(int timeoutMs = 5000);

    // Primary: the window Activate raises.
    void setWindow(QWidget *window) { m_window = window; }

public slots:
    Q_SCRIPTABLE void Activate();

signals:
    // Activate was called (after the window was raised).
    void activated();

private:
    QString m_service;
    QDBusConnection m_bus;
    QPointer<QWidget> m_window;
    bool m_owner = false;
};
