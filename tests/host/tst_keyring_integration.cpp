// The credential store against a real gnome-keyring: a keyring daemon is
// started and unlocked on a D-Bus daemon of the test's own, with its
// keyrings in a temporary folder.

#include "plugins/keychain_credential_store.h"
#include "private_session_bus.h"
#include "test_wait.h"

#include <QDirIterator>
#include <QtTest>

// initTestCase() builds the surroundings in a fixed order: bus, environment variables, keyring
// daemon, then a wait for its bus name. Members are destroyed in reverse order, so the daemon's
// QProcess goes before the bus it talks to, and the temporary folder goes last.
class TestKeyringIntegration : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    PrivateSessionBus m_bus;
    QProcess m_keyring;

    // Joins the raw bytes of all readable files below data/keyrings, so one search covers them
    // whatever the daemon names them. The result is empty when the folder is missing.
    QByteArray keyringFiles() const
    {
        QByteArray all;
        QDirIterator it(m_root.filePath(QStringLiteral("data/keyrings")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        // Skipping in initTestCase() skips the test functions of the class too, so a computer
        // without the daemon reports a skip and not a failure.
        if (daemon.isEmpty())
            QSKIP("gnome-keyring-daemon is not installed");
        QString why;
        QVERIFY2(m_bus.start(&why), qPrintable(why));
        // The variables are set on this process. The daemon inherits them because m_keyring is
        // given no environment of its own, so they must all be in place before it starts.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        for (const char *sub : {"home", "config", "data", "cache", "runtime"})
            QVERIFY(QDir().mkpath(m_root.filePath(QString::fromLatin1(sub))));
        // The XDG base directory specification requires the runtime folder to be accessible to its
        // owner alone, mode 0700.
        QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_root.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_root.filePath(QStringLiteral("runtime")).toUtf8());

        // --unlock reads the login keyring's password from stdin and creates
        // the keyring when there is none.
        m_keyring.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                 QStringLiteral("--components=secrets")});
        QVERIFY2(m_keyring.waitForStarted(5000), qPrintable(m_keyring.errorString()));
        m_keyring.write("tallymere-test-password");
        // The password has no newline after it; the end of input marks where it stops. QProcess
        // closes the channel after the pending bytes are written, so the order of these two calls
        // is enough.
        m_keyring.closeWriteChannel();
        // No event loop runs at this point, so the wait is what pushes the buffered password out
        // to the daemon.
        m_keyring.waitForBytesWritten(5000);

        QDBusConnection probe = m_bus.connect(QStringLiteral("probe"));
        QVERIFY(probe.isConnected());
        // A started process does not yet own its bus name. Without this wait the first store call
        // could come before the service exists.
        QVERIFY2(PrivateSessionBus::waitForService(probe, QStringLiteral("org.freedesktop.secrets"), 15000),
                 qPrintable(QStringLiteral("gnome-keyring-daemon did not take org.freedesktop.secrets: ")
                            + QString::fromLocal8Bit(m_keyring.readAllStandardError())));
    }

    void cleanupTestCase()
    {
        // The daemon may never have been started, for instance after a skip. Otherwise it gets
        // three seconds to end on request before it is killed.
        if (m_keyring.state() != QProcess::NotRunning) {
            m_keyring.terminate();
            if (!m_keyring.waitForFinished(3000))
                m_keyring.kill();
        }
    }

    void storesReadsAndDeletes()
    {
        KeychainCredentialStore store;
        // The Chinese characters make the value differ between encodings, so a lossy conversion on
        // the way to the keyring or back would show.
        const QString secret = QStringLiteral("token-钥匙-8d2e61b0");
        // A key that was never written gives an empty optional, and after such a miss the store
        // must still report itself persistent.
        QVERIFY(!TestWait::await(store.read(QStringLiteral("auth_token"))).has_value());
        QVERIFY(store.isPersistent());

        QVERIFY(TestWait::await(store.write(QStringLiteral("auth_token"), secret)));
        QVERIFY(store.isPersistent());
        // A second store (as after a restart) reads it from the keyring.
        KeychainCredentialStore again;
        QCOMPARE(TestWait::await(again.read(QStringLiteral("auth_token"))), secret);
        QVERIFY(again.isPersistent());

        // On disk the keyring holds it encrypted, never in clear.
        const QByteArray files = keyringFiles();
        // This check comes first because an empty byte array would pass the next one without
        // proving anything.
        QVERIFY(!files.isEmpty());
        QVERIFY(!files.contains(secret.toUtf8()));

        QVERIFY(TestWait::await(store.write(QStringLiteral("auth_token"), QStringLiteral("token-2"))));
        // `again` has already read the old value, so this also shows that it does not go on
        // answering with what it read before.
        QCOMPARE(TestWait::await(again.read(QStringLiteral("auth_token"))), QStringLiteral("token-2"));

        QVERIFY(TestWait::await(store.remove(QStringLiteral("auth_token"))));
        QVERIFY(!TestWait::await(again.read(QStringLiteral("auth_token"))).has_value());
        // Removing what is not there is no failure.
        QVERIFY(TestWait::await(store.remove(QStringLiteral("auth_token"))));
        QVERIFY(store.isPersistent() && again.isPersistent());
    }
};

QTEST_GUILESS_MAIN(TestKeyringIntegration)
#include "tst_keyring_integration.moc"
