// The host's registration of its plug-ins, and the small plug-ins: device
// information, time zone, data folder, link opener, connectivity.

#include "plugins/desktop_link_opener.h"
#include "plugins/linux_connectivity_monitor.h"
#include "plugins/linux_device_info.h"
#include "plugins/linux_sqlite_location.h"
#include "plugins/linux_time_zone.h"
#include "register_generated_plugins.h"

#include "platform/platform.h"

#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QtTest>

namespace {
// Writes a fixture file, creating its parent folders and replacing earlier content, so data rows
// can write the same paths again. A failing QVERIFY here marks the test as failed but returns from
// this helper alone; the caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

// The tests share one temporary root, and initTestCase() points the home and XDG variables into it
// before any plug-in is created. Files written by one test therefore stay visible to the later
// ones.
class TestLinuxPlugins : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    // Builds a path below the shared root without creating anything there.
    QString under(const QString &sub) const { return m_root.filePath(sub); }

private slots:
    void initTestCase()
    {
        // Nothing here may touch the user's own folders.
        qputenv("HOME", under(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", under(QStringLiteral("config")).toUtf8());
        // The system-wide search folders are redirected as well. Otherwise the link handlers
        // installed on the computer could change the results of linkSchemes().
        qputenv("XDG_CONFIG_DIRS", under(QStringLiteral("etc-xdg")).toUtf8());
        qputenv("XDG_DATA_HOME", under(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", under(QStringLiteral("usr-share")).toUtf8());
    }

    // Checks the names in order, then the interfaces behind them. tst_host_start.cpp expects the
    // same twelve names in the same order in the host's output, so a change to the list has to be
    // made in both places.
    void registersTwelveKindsInOrder()
    {
        PluginRegistry registry;
        RegisterGeneratedPlugins(registry);
        const QStringList expected{
            QStringLiteral("audio_output_config"), QStringLiteral("connectivity"), QStringLiteral("device_info"),
            QStringLiteral("file_picker"), QStringLiteral("file_selector"), QStringLiteral("contacts"),
            QStringLiteral("local_notifications"), QStringLiteral("timezone"), QStringLiteral("audio_player"),
            QStringLiteral("preferences"), QStringLiteral("sqlite"), QStringLiteral("url_launcher"),
        };
        QCOMPARE(registry.names(), expected);

        QVERIFY(registry.find<ConnectivityMonitor>(QStringLiteral("connectivity")));
        QVERIFY(registry.find<DeviceInfo>(QStringLiteral("device_info")));
        QVERIFY(registry.find<ImagePicker>(QStringLiteral("file_selector")));
        QVERIFY(registry.find<ContactsStore>(QStringLiteral("contacts")));
        QVERIFY(registry.find<LocalNotifications>(QStringLiteral("local_notifications")));
        QVERIFY(registry.find<TimeZoneInfo>(QStringLiteral("timezone")));
        QVERIFY(registry.find<PreferencesStore>(QStringLiteral("preferences")));
        // One name serves two interfaces: "preferences" must be found as a PreferencesStore and
        // also as a CredentialStore.
        QVERIFY(registry.find<CredentialStore>(QStringLiteral("preferences")));
        QVERIFY(registry.find<SqliteLocation>(QStringLiteral("sqlite")));
        QVERIFY(registry.find<LinkOpener>(QStringLiteral("url_launcher")));
        // The three the app never calls are registered with no operations.
        for (const char *name : {"audio_output_config", "file_picker", "audio_player"}) {
            PlatformPlugin *plugin = registry.plugin(QString::fromLatin1(name));
            // The casts check the concrete type, and that these plug-ins do not offer an operation
            // interface by accident.
            QVERIFY(dynamic_cast<RegisteredOnlyPlugin *>(plugin));
            QVERIFY(!dynamic_cast<PreferencesStore *>(plugin) && !dynamic_cast<LinkOpener *>(plugin));
        }
        // The preferences land in the XDG config folder.
        auto *prefs = registry.find<PreferencesStore>(QStringLiteral("preferences"));
        QVERIFY(prefs->setString(QStringLiteral("remember_username"), QStringLiteral("小明")));
        QVERIFY(QFileInfo::exists(under(QStringLiteral("config/Tallymere/preferences.ini"))));
    }

    // The expected name is the first line that is neither blank nor a comment, with the space
    // around it removed. In the second row the empty line is passed over and "   studio-2  \r"
    // becomes "studio-2". Where no such line can be read, the answer is an empty string.
    void staticHostName_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<missing>" / "<folder>"
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("studio\n") << "studio";
        QTest::newRow("spaces and blank lines") << QByteArray("\n   studio-2  \r\n\n") << "studio-2";
        QTest::newRow("comment first") << QByteArray("# set by the installer\nworkbench\n") << "workbench";
        QTest::newRow("empty") << QByteArray("") << "";
        QTest::newRow("only comments") << QByteArray("# nothing\n") << "";
        QTest::newRow("missing file") << QByteArray("<missing>") << "";
        QTest::newRow("a folder, unreadable as a file") << QByteArray("<folder>") << "";
    }

    void staticHostName()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostname"));
        // The two markers decide what is put at the path: a folder, or nothing at all. Any other
        // content, the empty one included, is written as a file.
        if (content == "<folder>")
            QVERIFY(QDir().mkpath(path));
        else if (content != "<missing>")
            writeFile(path, content);
        const LinuxDeviceInfo info(path);
        QCOMPARE(info.staticHostName(), expected);
    }

    // Uses the default constructor, so the values are those of the computer running the test. They
    // are compared with what QSysInfo reports and not with fixed text, which would tie the test to
    // one machine.
    void deviceFacts()
    {
        const LinuxDeviceInfo info;
        QCOMPARE(info.deviceType(), QStringLiteral("linux"));
        QCOMPARE(info.platformName(), QStringLiteral("Linux"));
        QCOMPARE(info.computerName(), QSysInfo::machineHostName());
        QCOMPARE(info.osRelease(), QSysInfo::kernelVersion());
        QCOMPARE(info.systemGuid(), QString::fromLatin1(QSysInfo::machineUniqueId()));
    }

    void timeZoneIsTheSystemOne()
    {
        // The name has to be an IANA identifier that Qt knows, so an abbreviation or an offset
        // that Qt does not list would fail the next check.
        const QByteArray name = LinuxTimeZone().localTimeZoneName();
        QVERIFY(QTimeZone::isTimeZoneIdAvailable(name));
        // CTest runs the tests with TZ=Asia/Shanghai.
        if (qgetenv("TZ") == "Asia/Shanghai")
            QCOMPARE(name, QByteArray("Asia/Shanghai"));
        else
            QCOMPARE(name, QTimeZone::systemTimeZoneId());
    }

    void dataFolderIsCreatedUnderXdgDataHome()
    {
        const LinuxSqliteLocation location;
        const QString expected = under(QStringLiteral("data/Tallymere"));
        QCOMPARE(location.defaultDatabaseFolder(), expected);
        QCOMPARE(location.applicationSupportFolder(), expected);
        // The path alone is not enough: the folder has to exist once it has been asked for.
        QVERIFY(QFileInfo(expected).isDir());
    }

    // The rows depend on the association files that linkSchemes() writes. tel is found in the
    // cache, mailto in the user's own list, sms points to a desktop file that is not there, and
    // callto is in the cache but removed by the user. A web address can be opened even without the
    // launcher, and a bare number has no scheme to look up.
    void linkSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("launcher"); // xdg-open installed
        QTest::addColumn<bool>("canOpen");
        QTest::newRow("tel with an installed handler") << "tel:+8613800138000" << true << true;
        QTest::newRow("tel, but no xdg-open") << "tel:+8613800138000" << false << false;
        QTest::newRow("mailto by the user's default") << "mailto:a@example.com" << true << true;
        QTest::newRow("sms handler no longer installed") << "sms:10086" << true << false;
        QTest::newRow("callto association removed") << "callto:10086" << true << false;
        QTest::newRow("unknown scheme") << "weixin://dl/chat" << true << false;
        QTest::newRow("web") << "https://example.com/" << false << true;
        QTest::newRow("no scheme") << "13800138000" << true << false;
    }

    void linkSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, launcher);
        QFETCH(bool, canOpen);
        // Three desktop files are written and gone.desktop is left out, which makes the sms
        // association a dangling one.
        writeFile(under(QStringLiteral("usr-share/applications/dialer.desktop")), "[Desktop Entry]\nName=Dialer\n");
        writeFile(under(QStringLiteral("usr-share/applications/mail.desktop")), "[Desktop Entry]\nName=Mail\n");
        writeFile(under(QStringLiteral("usr-share/applications/voip.desktop")), "[Desktop Entry]\nName=Voip\n");
        // The cache lies in the system data folder and mimeapps.list in the user's config folder,
        // so the callto row shows that the user's removal outweighs the system's association.
        writeFile(under(QStringLiteral("usr-share/applications/mimeinfo.cache")),
                  "[MIME Cache]\nx-scheme-handler/tel=dialer.desktop;\nx-scheme-handler/sms=gone.desktop;\n"
                  "x-scheme-handler/callto=voip.desktop;\n");
        writeFile(under(QStringLiteral("config/mimeapps.list")),
                  "[Default Applications]\nx-scheme-handler/mailto=mail.desktop\n\n"
                  "[Removed Associations]\nx-scheme-handler/callto=voip.desktop;\n");
        // Any executable file stands in for xdg-open; it is never run here.
        const DesktopLinkOpener opener(launcher ? QCoreApplication::applicationFilePath()
                                                : under(QStringLiteral("no/xdg-open")));
        QCOMPARE(opener.canOpen(QUrl(url)), canOpen);
        // open() is tried on the rows that must be refused, so the test does not launch anything.
        // It has to return false and log the reason; a message announced with ignoreMessage() that
        // does not arrive fails the test.
        if (!canOpen) {
            // `opener` is const, so open() is called on a copy with the same launcher path.
            DesktopLinkOpener sameOpener = opener;
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("nothing on this computer opens")));
            QVERIFY(!sameOpener.open(QUrl(url)));
        }
    }

    // Reachability is judged before the medium: Disconnected gives "none" even though the medium
    // is WiFi. Site, Local and Unknown still count as connected, and a medium without a name of
    // its own becomes "other".
    void connectivityKinds_data()
    {
        using R = QNetworkInformation::Reachability;
        using M = QNetworkInformation::TransportMedium;
        QTest::addColumn<R>("reachability");
        QTest::addColumn<M>("medium");
        QTest::addColumn<QString>("kind");
        QTest::newRow("disconnected") << R::Disconnected << M::WiFi << "none";
        QTest::newRow("wifi") << R::Online << M::WiFi << "wifi";
        QTest::newRow("ethernet") << R::Site << M::Ethernet << "ethernet";
        QTest::newRow("cellular") << R::Online << M::Cellular << "mobile";
        QTest::newRow("bluetooth") << R::Local << M::Bluetooth << "other";
        QTest::newRow("unknown is connected") << R::Unknown << M::Unknown << "other";
    }

    void connectivityKinds()
    {
        QFETCH(QNetworkInformation::Reachability, reachability);
        QFETCH(QNetworkInformation::TransportMedium, medium);
        QFETCH(QString, kind);
        // The result is a list, and the comparison requires exactly one kind in it.
        QCOMPARE(LinuxConnectivityMonitor::kindsFor(reachability, medium), QStringList{kind});
    }

    // Publishes from a worker thread and checks that the subscriber is called on the thread that
    // runs this test, once per real change and in order.
    void connectivityChangesReachTheUiThread()
    {
        LinuxConnectivityMonitor monitor;
        QVERIFY(!monitor.currentKinds().isEmpty());
        QList<QStringList> seen;
        QList<QThread *> threads;
        // The callback appends to both lists without a lock. That works because the calls arrive
        // on this thread, which is what the recorded thread pointers prove.
        const int id = monitor.subscribe([&](const QStringList &kinds) {
            seen << kinds;
            threads << QThread::currentThread();
        });
        const QStringList offline{QStringLiteral("none")};
        const QStringList wifi{QStringLiteral("wifi")};
        const QStringList start = monitor.currentKinds();
        // The two values are picked so that both are real changes whatever the network is now.
        // Starting from "wifi" they are "none" then "wifi"; from "none" they are "wifi" then
        // "none"; from "ethernet" they are "none" then "wifi". A fixed pair could begin with the
        // current state and lose a call.
        const QStringList first = start == offline ? wifi : offline;
        const QStringList second = first == offline ? wifi : offline;

        QThread *worker = QThread::create([&] {
            monitor.publish(first);
            monitor.publish(first); // no change: no call
            monitor.publish(second);
        });
        worker->start();
        // wait() blocks this thread without running its event loop. It also makes the delete below
        // valid, since a QThread must have finished before it is destroyed.
        QVERIFY(worker->wait(5000));
        delete worker;
        // QTRY_COMPARE runs the event loop while it waits, which lets calls queued by the worker
        // arrive. Three publishes must give two calls.
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0), first);
        QCOMPARE(seen.at(1), second);
        QCOMPARE(threads.at(0), QThread::currentThread());
        QCOMPARE(threads.at(1), QThread::currentThread());
        QCOMPARE(monitor.currentKinds(), second);

        monitor.unsubscribe(id);
        // `first` differs from the current value `second`, so this is a real change, and the count
        // staying at 2 is due to the unsubscribe.
        monitor.publish(first);
        QCOMPARE(seen.size(), 2);
    }
};

QTEST_MAIN(TestLinuxPlugins)
#include "tst_linux_plugins.moc"
