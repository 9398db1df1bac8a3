// Without a Secret Service the credential store keeps secrets in memory for
// the run and writes nothing anywhere: not in the config, data or cache
// folders, not in the home folder.

#include "plugins/desktop_preferences_plugin.h"
#include "plugins/keychain_credential_store.h"
#include "private_session_bus.h"
#include "test_wait.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

// Runs the credential store against a bus with no Secret Service and checks that secrets live only
// as long as the store object. initTestCase() must come first: it points the session bus and the
// home, config, data and cache folders at places the test owns. Each test then writes, reads or
// removes secrets, waiting for every asynchronous result, and two of them finish by listing the
// files in those folders.
class TestCredentialStoreMemory : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Lives as long as the test object, because the environment keeps pointing at its address
    // through all the tests.
    PrivateSessionBus m_bus;

    // Only files are listed, so the empty folders made at the start do not count. The `prefs`
    // folder is not among the four, which lets the preferences test write its own file.
    QStringList filesUnderRoot() const
    {
        QStringList files;
        for (const char *sub : {"home", "config", "data", "cache"}) {
            // Without the Hidden flag a dot file, the likeliest place for a stray secret in a home
            // folder, would go unnoticed.
            QDirIterator it(m_root.filePath(QString::fromLatin1(sub)), QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        return files;
    }

private slots:
    void initTestCase()
    {
        // Before anything in this process talks D-Bus: a bus where no
        // Secret Service runs or can be started, and empty folders.
        QString why;
        // A skip in initTestCase() skips every test of the class, so a machine without dbus-daemon
        // reports no failure.
        if (!m_bus.start(&why))
            QSKIP(qPrintable(QStringLiteral("no private D-Bus: ") + why));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        for (const char *sub : {"home", "config", "data", "cache"})
            QVERIFY(QDir().mkpath(m_root.filePath(QString::fromLatin1(sub))));
        qputenv("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_root.filePath(QStringLiteral("cache")).toUtf8());
    }

    void keepsSecretsInMemoryOnly()
    {
        KeychainCredentialStore store;
        // A fresh store still calls itself persistent; the first access finds no service and turns
        // this to false, as checked after the write.
        QVERIFY(store.isPersistent());
        const QString secret = QStringLiteral("token-秘密-4f1c9a");

        // Has to be set up before the write that logs it. It also works as a check: the test fails
        // if the message never comes.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("in memory for this run only")));
        QVERIFY(TestWait::await(store.write(QStringLiteral("auth_token"), secret)));
        QVERIFY(!store.isPersistent());
        QCOMPARE(TestWait::await(store.read(QStringLiteral("auth_token"))), secret);
        QVERIFY(TestWait::await(store.write(QStringLiteral("remember_password_小明"), QStringLiteral("pw"))));
        // An unknown key gives an empty optional, not an empty string.
        QVERIFY(!TestWait::await(store.read(QStringLiteral("never_written"))).has_value());

        QVERIFY(TestWait::await(store.remove(QStringLiteral("auth_token"))));
        QVERIFY(!TestWait::await(store.read(QStringLiteral("auth_token"))).has_value());
        // Removing one key must leave the others alone.
        QCOMPARE(TestWait::await(store.read(QStringLiteral("remember_password_小明"))), QStringLiteral("pw"));

        QCOMPARE(filesUnderRoot(), QStringList());
    }

    void secretsDoNotOutliveTheStore()
    {
        // A second store (a second run) finds nothing of the first.
        {
            // The inner scope destroys the first store before the second exists.
            KeychainCredentialStore first;
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("in memory for this run only")));
            QVERIFY(TestWait::await(first.write(QStringLiteral("auth_token"), QStringLiteral("t-1"))));
        }
        KeychainCredentialStore second;
        // The message is expected again, this time from a read: each store finds out for itself
        // that there is no service.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("in memory for this run only")));
        QVERIFY(!TestWait::await(second.read(QStringLiteral("auth_token"))).has_value());
        QVERIFY(!second.isPersistent());
        QCOMPARE(filesUnderRoot(), QStringList());
    }

    void preferencesPluginHoldsBoth()
    {
        // The preferences plug-in answers as both interfaces; each remove()
        // reaches its own store.
        DesktopPreferencesPlugin plugin(m_root.filePath(QStringLiteral("prefs/preferences.ini")));
        // Both interfaces have a remove(), so the calls go through a pointer to each one.
        PreferencesStore *prefs = &plugin;
        CredentialStore *secrets = &plugin;
        QVERIFY(prefs->setString(QStringLiteral("remember_username"), QStringLiteral("小明")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("in memory for this run only")));
        // The key is the same as the preference's on purpose. If removing the secret reached the
        // wrong store, the username read back below would be gone.
        QVERIFY(TestWait::await(secrets->write(QStringLiteral("remember_username"), QStringLiteral("pw"))));
        QVERIFY(TestWait::await(secrets->remove(QStringLiteral("remember_username"))));
        QCOMPARE(prefs->getString(QStringLiteral("remember_username")), QStringLiteral("小明"));
        QVERIFY(prefs->remove(QStringLiteral("remember_username")));
        QVERIFY(!prefs->containsKey(QStringLiteral("remember_username")));
        // The preferences file never holds the secret.
        QFile file(m_root.filePath(QStringLiteral("prefs/preferences.ini")));
        // The file must exist even though its only preference has just been removed.
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The preference's key does not contain "pw", so a match could not come from it.
        QVERIFY(!file.readAll().contains("pw"));
    }
};

QTEST_GUILESS_MAIN(TestCredentialStoreMemory)
#include "tst_credential_store_memory.moc"
