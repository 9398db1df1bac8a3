// Scheduling, replacing and cancelling notifications against a notification
// server of the test's own (org.freedesktop.Notifications on a private bus).

#include "plugins/freedesktop_notifications.h"
#include "private_session_bus.h"
#include "test_wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QtTest>

// Keeps the log output while alive (instead of printing it), so a test can
// wait for a message the code under test writes.
class LogCapture {
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    bool contains(const QString &part) const
    {
        const QMutexLocker lock(&m_mutex);
        for (const QString &message : m_messages)
            if (message.contains(part))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (LogCapture *capture = s_current) {
            const QMutexLocker lock(&capture->m_mutex);
            capture->m_messages.append(text);
        }
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
};

// What a desktop's notification server does, as far as the plug-in uses it.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id;
        uint replaces;
        QString summary;
        QString body;
        QDateTime at;
    };
    QList<Shown> shown;
    QList<uint> closed;
    uint nextId = 100;
    QDBusConnection *bus = nullptr;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        const uint id = replacesId ? replacesId : nextId++;
        shown.append({id, replacesId, summary, body, QDateTime::currentDateTime()});
        return id;
    }
    void CloseNotification(uint id)
    {
        closed.append(id);
        // Servers announce every closed notification.
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("NotificationClosed"));
        signal << id << uint(3);
        bus->send(signal);
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class TestFreedesktopNotifications : public QObject {
    Q_OBJECT

    PrivateSessionBus m_bus;
    std::unique_ptr<QDBusConnection> m_serverBus;
    FakeNotificationServer m_server;

    QDBusConnection clientBus() { return m_bus.connect(QStringLiteral("client")); }

private slots:
    void initTestCase()
    {
        QString why;
        if (!m_bus.start(&why))
            QSKIP(qPrintable(QStringLiteral("no private D-Bus: ") + why));
        m_serverBus = std::make_unique<QDBusConnection>(m_bus.connect(QStringLiteral("server")));
        m_server.bus = m_serverBus.get();
        QVERIFY(m_serverBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_server,
                                            QDBusConnection::ExportAllSlots));
        QVERIFY(m_serverBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    void init()
    {
        m_server.shown.clear();
        m_server.closed.clear();
    }

    void showsAtTheTimeNotBefore()
    {
        FreedesktopNotifications notifications(clientBus());
        QVERIFY(TestWait::await(notifications.initialize()));
        QVERIFY(TestWait::await(notifications.requestPermission()));

        const QDateTime due = QDateTime::currentDateTime().addMSecs(400);
        notifications.schedule(7, QStringLiteral("交房租"), QStringLiteral("任务提醒"), due);
        QCOMPARE(notifications.pendingCount(), 1);
        QVERIFY(m_server.shown.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_server.shown.size(), 1, 5000);
        QCOMPARE(m_server.shown.first().summary, QStringLiteral("交房租"));
        QCOMPARE(m_server.shown.first().body, QStringLiteral("任务提醒"));
        // Not before its time: the server got it at or after the due moment.
        QVERIFY(m_server.shown.first().at >= due);
        QCOMPARE(notifications.pendingCount(), 0);
        QCOMPARE(notifications.armedIntervalMs(), -1);
    }

    void sameIdReplaces()
    {
        FreedesktopNotifications notifications(clientBus());
        const QDateTime now = QDateTime::currentDateTime();
        notifications.schedule(1, QStringLiteral("旧"), QStringLiteral("任务提醒"), now.addMSecs(200));
        notifications.schedule(1, QStringLiteral("新"), QStringLiteral("任务提醒"), now.addMSecs(300));
        QCOMPARE(notifications.pendingCount(), 1);
        // The replaced entry was due 100 ms before its replacement: had it
        // still waited, it would have reached the server first.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.shown.size(), 1, 5000);
        QCOMPARE(m_server.shown.first().summary, QStringLiteral("新"));
        QCOMPARE(notifications.pendingCount(), 0);

        // Scheduling the id again once it shows replaces it on screen.
        const uint firstServerId = m_server.shown.first().id;
        notifications.schedule(1, QStringLiteral("再次"), QStringLiteral("任务提醒"), QDateTime::currentDateTime());
        QTRY_COMPARE_WITH_TIMEOUT(m_server.shown.size(), 2, 5000);
        QCOMPARE(m_server.shown.at(1).replaces, firstServerId);
    }

    void cancelAndCancelAll()
    {
        FreedesktopNotifications notifications(clientBus());
        const QDateTime now = QDateTime::currentDateTime();
        notifications.schedule(1, QStringLiteral("一"), QStringLiteral("任务提醒"), now.addMSecs(300));
        notifications.schedule(2, QStringLiteral("二"), QStringLiteral("任务提醒"), now.addMSecs(300));
        notifications.schedule(3, QStringLiteral("三"), QStringLiteral("任务提醒"), now.addMSecs(300));
        notifications.schedule(4, QStringLiteral("已显示"), QStringLiteral("任务提醒"), now);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.shown.size(), 1, 5000);
        const uint shownId = m_server.shown.first().id;

        notifications.cancel(2);
        QCOMPARE(notifications.pendingCount(), 2);
        // Cancelling a shown one closes it on screen.
        notifications.cancel(4);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.closed, QList<uint>{shownId}, 5000);

        QTRY_COMPARE_WITH_TIMEOUT(m_server.shown.size(), 3, 5000);
        // 1 and 3 fall due at the same moment; either may reach the server first.
        QStringList later{m_server.shown.at(1).summary, m_server.shown.at(2).summary};
        later.sort();
        QCOMPARE(later, (QStringList{QStringLiteral("一"), QStringLiteral("三")}));

        notifications.schedule(5, QStringLiteral("五"), QStringLiteral("任务提醒"), QDateTime::currentDateTime().addMSecs(200));
        notifications.cancelAll();
        QCOMPARE(notifications.pendingCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.closed.size(), 3, 5000); // 4, then 1 and 3
        // Nothing is left to show: no entry waits and no timer is armed.
        QCOMPARE(notifications.armedIntervalMs(), -1);
        QCOMPARE(m_server.shown.size(), 3);
    }

    void farAwayTimeWaitsInPieces()
    {
        // Further away than a QTimer can wait (about 24.8 days).
        FreedesktopNotifications notifications(clientBus(), std::chrono::milliseconds(100));
        notifications.schedule(9, QStringLiteral("纪念日"), QStringLiteral("任务提醒"),
                               QDateTime::currentDateTime().addDays(40));
        QVERIFY(notifications.armedIntervalMs() > 0);
        QVERIFY(notifications.armedIntervalMs() <= 100);
        QTRY_VERIFY_WITH_TIMEOUT(notifications.wakeCount() >= 3, 5000); // several re-arms
        QVERIFY(m_server.shown.isEmpty());
        QCOMPARE(notifications.pendingCount(), 1);
        QVERIFY(notifications.armedIntervalMs() > 0);

        // A near one with short pieces still shows on time.
        notifications.schedule(10, QStringLiteral("近"), QStringLiteral("任务提醒"),
                               QDateTime::currentDateTime().addMSecs(250));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.shown.size(), 1, 5000);
        QCOMPARE(m_server.shown.first().summary, QStringLiteral("近"));
        QCOMPARE(notifications.pendingCount(), 1);
    }

    void noServerIsNotAFailureOfTheApp()
    {
        PrivateSessionBus empty;
        QString why;
        QVERIFY2(empty.start(&why), qPrintable(why));
        FreedesktopNotifications notifications(empty.connect(QStringLiteral("lonely")));
        QVERIFY(TestWait::await(notifications.initialize()));
        LogCapture log;
        notifications.schedule(1, QStringLiteral("无人接收"), QStringLiteral("任务提醒"), QDateTime::currentDateTime());
        // The bus answers the call with an error; that is logged, nothing more.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("did not show notification 1")), 5000);
        QCOMPARE(notifications.pendingCount(), 0);
    }

    void withoutBusInitializeFails()
    {
        FreedesktopNotifications notifications(QDBusConnection(QStringLiteral("never-connected")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("no session bus")));
        QVERIFY(!TestWait::await(notifications.initialize()));
    }
};

QTEST_GUILESS_MAIN(TestFreedesktopNotifications)
#include "tst_freedesktop_notifications.moc"
