// The in-memory platform doubles behave like the host's plug-ins where the
// app depends on it: kinds of preference values are kept apart, the
// credential double answers through coroutines, connectivity changes reach
// subscribers, and the registry path finds every interface.

#include "test_platform.h"
#include "test_wait.h"

#include <QtTest>

// Exercises the in-memory platform doubles through the same interface pointers the application
// uses. Each test puts a TestPlatform on its stack, and as long as that object lives
// Platform::current() leads to its doubles. The tests act through the interfaces and then look
// either at what the interfaces return or straight into the public state of the doubles. The
// registry test takes another path: the doubles are registered by name and a separate Platform is
// resolved from those names. Pointers obtained either way must not be used after the TestPlatform
// is gone.
class TestTestPlatform : public QObject {
    Q_OBJECT

private slots:
    void installsAndRestoresPlatform()
    {
        {
            TestPlatform platform;
            QCOMPARE(Platform::current().preferences, &platform.preferences);
            QCOMPARE(Platform::current().sqlite, &platform.sqlite);
            QVERIFY(QFileInfo(platform.sqlite.defaultDatabaseFolder()).isDir());
        }
        // The inner block has ended, so the destructor has already run. No platform was installed
        // before it, so restoring means null pointers, not pointers to destroyed doubles.
        QVERIFY(Platform::current().preferences == nullptr);
        QVERIFY(Platform::current().notifications == nullptr);
    }

    void preferencesKeepKinds()
    {
        TestPlatform platform;
        PreferencesStore *prefs = Platform::current().preferences;
        QVERIFY(prefs->setString(QStringLiteral("auth_user"), QStringLiteral("{\"nickname\":\"小明\"}")));
        QVERIFY(prefs->setInt(QStringLiteral("relation_types_schema"), 3));
        QVERIFY(prefs->setBool(QStringLiteral("notify_task"), false));
        QVERIFY(prefs->setStringList(QStringLiteral("relation_types_list"), {QStringLiteral("家人"), QStringLiteral("同事")}));

        QCOMPARE(prefs->getString(QStringLiteral("auth_user")), QStringLiteral("{\"nickname\":\"小明\"}"));
        // An absent key gives an empty optional, which equals no number, so this comparison also
        // proves that the key is there.
        QCOMPARE(prefs->getInt(QStringLiteral("relation_types_schema")), qint64(3));
        QCOMPARE(prefs->getBool(QStringLiteral("notify_task")), false);
        QCOMPARE(prefs->getStringList(QStringLiteral("relation_types_list")),
                 QStringList({QStringLiteral("家人"), QStringLiteral("同事")}));
        // Another kind under the key reads as absent.
        QVERIFY(!prefs->getInt(QStringLiteral("auth_user")).has_value());
        QVERIFY(!prefs->getString(QStringLiteral("notify_task")).has_value());

        QVERIFY(prefs->remove(QStringLiteral("auth_user")));
        QVERIFY(!prefs->containsKey(QStringLiteral("auth_user")));

        // From here the setters report failure. The key already holds 3, so reading 3 and not 4
        // afterwards shows that a refused write leaves the old value in place.
        platform.preferences.failWrites = true;
        QVERIFY(!prefs->setInt(QStringLiteral("relation_types_schema"), 4));
        QCOMPARE(prefs->getInt(QStringLiteral("relation_types_schema")), qint64(3));
    }

    void credentialsThroughRegistry()
    {
        TestPlatform platform;
        PluginRegistry registry;
        platform.registerInto(registry);
        // This counts registered names, not interfaces: twelve names stand against the ten
        // pointers checked below. A change to what registerInto registers has to be matched here.
        QCOMPARE(registry.names().size(), 12);

        const Platform resolved = Platform::fromRegistry(registry);
        QVERIFY(resolved.preferences && resolved.credentials && resolved.connectivity && resolved.deviceInfo
                && resolved.imagePicker && resolved.contacts && resolved.notifications && resolved.timeZone
                && resolved.linkOpener && resolved.sqlite);

        QVERIFY(TestWait::await(resolved.credentials->write(QStringLiteral("auth_token"), QStringLiteral("t-1"))));
        // Written through the resolved interface and read from the double's own map, which shows
        // that the registry led to this very object.
        QCOMPARE(platform.credentials.secrets.value(QStringLiteral("auth_token")), QStringLiteral("t-1"));
        QCOMPARE(TestWait::await(resolved.credentials->read(QStringLiteral("auth_token"))), QStringLiteral("t-1"));
        QVERIFY(TestWait::await(resolved.credentials->remove(QStringLiteral("auth_token"))));
        QVERIFY(!TestWait::await(resolved.credentials->read(QStringLiteral("auth_token"))).has_value());

        // The preferences side of the same plug-in still removes keys.
        QVERIFY(resolved.preferences->setString(QStringLiteral("remember_username"), QStringLiteral("小明")));
        QVERIFY(resolved.preferences->remove(QStringLiteral("remember_username")));
        QVERIFY(!platform.preferences.containsKey(QStringLiteral("remember_username")));
    }

    void connectivityTellsSubscribers()
    {
        TestPlatform platform;
        QList<QStringList> seen;
        // The callback holds a reference to the local list, and the list is destroyed before the
        // platform, so no change may be sent between those two points.
        const int id = Platform::current().connectivity->subscribe([&](const QStringList &kinds) { seen << kinds; });
        platform.connectivity.setKinds({QString::fromLatin1(ConnectivityKind::None)});
        platform.connectivity.setKinds({QString::fromLatin1(ConnectivityKind::Ethernet)});
        Platform::current().connectivity->unsubscribe(id);
        platform.connectivity.setKinds({QString::fromLatin1(ConnectivityKind::Wifi)});
        // Three changes are made but the third comes after unsubscribing, so two arrive. Since the
        // first entry is "none", subscribing alone does not trigger a call.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0), QStringList{QStringLiteral("none")});
        QCOMPARE(seen.at(1), QStringList{QStringLiteral("ethernet")});
    }

    void notificationsRecordReplacements()
    {
        TestPlatform platform;
        const QDateTime at(QDate(2024, 5, 1), QTime(9, 0));
        LocalNotifications *n = Platform::current().notifications;
        n->schedule(7, QStringLiteral("任务提醒"), QStringLiteral("交房租"), at);
        // The same id again replaces the waiting entry. With id 8 cancelled below, one entry is
        // left, the one under 7 with the second text, while the history still counts all three
        // schedule calls.
        n->schedule(7, QStringLiteral("任务提醒"), QStringLiteral("交水费"), at.addSecs(60));
        n->schedule(8, QStringLiteral("纪念日"), QStringLiteral("生日"), at);
        n->cancel(8);
        QCOMPARE(platform.notifications.scheduled.size(), 1);
        QCOMPARE(platform.notifications.scheduled.value(7).body, QStringLiteral("交水费"));
        QCOMPARE(platform.notifications.history.size(), 3);
        QCOMPARE(platform.notifications.cancelled, QList<int>{8});
    }
};

QTEST_GUILESS_MAIN(TestTestPlatform)
#include "tst_test_platform.moc"
