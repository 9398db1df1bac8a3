// The service base address: which addresses are accepted, where the setting
// is read from, and that a refused address stops every request.

#include "scripted_http_server.h"
#include "test_wait.h"

#include "services/api_client.h"
#include "services/service_settings.h"
#include "utils/network_errors.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Runs ServiceSettings against a settings file in a temporary folder, then follows the resulting
// address through ApiClient and HttpClient to a scripted local server. initTestCase has to
// redirect the configuration folder before the first settings access. writeSetting then changes
// the file and drops the cached value, so the next baseUrl() call reads the new text. cleanup
// removes the file, the override and the cache after each test function, which keeps the tests
// independent of their order.
class TestServiceSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void checkBaseUrl_data();
    void checkBaseUrl();
    void defaultWhenNothingConfigured();
    void readsSettingsFile();
    void refusedAddressFailsEveryRequest();
    void loopbackAddressReachesLocalService();

private:
    void writeSetting(const QString &value);
    // Lives as long as the test object, so the path placed in XDG_CONFIG_HOME stays valid through
    // every test. The folder is deleted with the object.
    QTemporaryDir m_config;
};

void TestServiceSettings::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Must come before the settings path is used. cleanup() deletes the file at that path, so the
    // comparison below also makes sure it is the temporary one and not the settings of whoever
    // runs the tests.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    QCOMPARE(ServiceSettings::settingsFilePath(), m_config.path() + QStringLiteral("/Tallymere/settings.ini"));
}

// QtTest calls this after each test function and after each data row. The reload comes last, so no
// value cached from the removed file or the override reaches the next test.
void TestServiceSettings::cleanup()
{
    QFile::remove(ServiceSettings::settingsFilePath());
    ServiceSettings::overrideBaseUrl(QString());
    ServiceSettings::reload();
}

void TestServiceSettings::writeSetting(const QString &value)
{
    QSettings settings(ServiceSettings::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("service/base_url"), value);
    // setValue only changes the object's memory. Syncing writes the file, so that status() can
    // report a write error and the reload below finds the new value on disk.
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    ServiceSettings::reload();
}

// The url column holds the normalised text, which is expected for refused addresses as well as
// accepted ones.
void TestServiceSettings::checkBaseUrl_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("url");
    QTest::newRow("https") << QStringLiteral("https://api.example.com") << true
                           << QStringLiteral("https://api.example.com");
    // Outer spaces and both trailing slashes go, while the path stays. Request paths start with a
    // slash of their own, so a base that kept one would give a doubled slash.
    QTest::newRow("https with path and slashes") << QStringLiteral(" https://example.com/api// ") << true
                                                 << QStringLiteral("https://example.com/api");
    // The scheme is matched without regard to case, but the text comes back as it was typed, not
    // lowered.
    QTest::newRow("https upper-case scheme") << QStringLiteral("HTTPS://Example.com") << true
                                             << QStringLiteral("HTTPS://Example.com");
    // Plain http is accepted for this host, localhost and [::1], with the port kept.
    QTest::newRow("http 127.0.0.1") << QStringLiteral("http://127.0.0.1:8000") << true
                                    << QStringLiteral("http://127.0.0.1:8000");
    QTest::newRow("http localhost") << QStringLiteral("http://localhost:8000/") << true
                                    << QStringLiteral("http://localhost:8000");
    QTest::newRow("http [::1]") << QStringLiteral("http://[::1]:8000") << true
                                << QStringLiteral("http://[::1]:8000");
    QTest::newRow("http remote") << QStringLiteral("http://api.example.com") << false
                                 << QStringLiteral("http://api.example.com");
    // The host has to match as a whole: beginning with "localhost" is not enough.
    QTest::newRow("http lookalike host") << QStringLiteral("http://localhost.example.com") << false
                                         << QStringLiteral("http://localhost.example.com");
    QTest::newRow("http 127.0.0.2") << QStringLiteral("http://127.0.0.2") << false
                                    << QStringLiteral("http://127.0.0.2");
    QTest::newRow("http LAN") << QStringLiteral("http://192.168.1.5:8000") << false
                              << QStringLiteral("http://192.168.1.5:8000");
    // A loopback host does not make up for a scheme other than http or https.
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1") << false << QStringLiteral("ftp://127.0.0.1");
    QTest::newRow("no scheme") << QStringLiteral("api.example.com") << false
                               << QStringLiteral("api.example.com");
    // Two spaces trim to nothing, and the check refuses that. baseUrl() treats a blank setting
    // differently, see defaultWhenNothingConfigured.
    QTest::newRow("empty") << QStringLiteral("  ") << false << QString();
    // A request path appended after a query would become part of the query.
    QTest::newRow("query") << QStringLiteral("https://example.com/?x=1") << false
                           << QStringLiteral("https://example.com/?x=1");
    QTest::newRow("user information") << QStringLiteral("https://me:pw@example.com") << false
                                      << QStringLiteral("https://me:pw@example.com");
}

void TestServiceSettings::checkBaseUrl()
{
    QFETCH(QString, input);
    QFETCH(bool, accepted);
    QFETCH(QString, url);
    const ServiceSettings::BaseUrlCheck check = ServiceSettings::checkBaseUrl(input);
    QCOMPARE(check.accepted, accepted);
    QCOMPARE(check.url, url);
    // A reason is present exactly when the address is refused.
    QCOMPARE(check.reason.isEmpty(), accepted);
}

void TestServiceSettings::defaultWhenNothingConfigured()
{
    QVERIFY(!QFile::exists(ServiceSettings::settingsFilePath()));
    QCOMPARE(ServiceSettings::baseUrl(), ServiceSettings::defaultBaseUrl());
    QVERIFY(ServiceSettings::defaultBaseUrl().startsWith(QLatin1String("https://")));
    // A setting of spaces counts as not configured, so the default is used instead of the address
    // being refused.
    writeSetting(QStringLiteral("   "));
    QCOMPARE(ServiceSettings::baseUrl(), ServiceSettings::defaultBaseUrl());
}

void TestServiceSettings::readsSettingsFile()
{
    writeSetting(QStringLiteral("https://self-hosted.example.org/"));
    QCOMPARE(ServiceSettings::baseUrl(), QStringLiteral("https://self-hosted.example.org"));
    QCOMPARE(ApiClient::url(QStringLiteral("/auth/me")).toString(),
             QStringLiteral("https://self-hosted.example.org/auth/me"));
    // The value is cached until reloaded.
    QSettings(ServiceSettings::settingsFilePath(), QSettings::IniFormat)
        .setValue(QStringLiteral("service/base_url"), QStringLiteral("https://other.example.org"));
    // The temporary QSettings writes its change when it is destroyed at the end of the statement
    // above. The file already names the other host here, so the old address can only come from the
    // cache.
    QCOMPARE(ServiceSettings::baseUrl(), QStringLiteral("https://self-hosted.example.org"));
    ServiceSettings::reload();
    QCOMPARE(ServiceSettings::baseUrl(), QStringLiteral("https://other.example.org"));
}

void TestServiceSettings::refusedAddressFailsEveryRequest()
{
    ScriptedHttpServer server; // must never be reached
    // Uses the local server's port with a remote host name, so that only the refusal of plain http
    // is at work.
    writeSetting(QStringLiteral("http://api.example.com:%1").arg(server.port()));
    // Has to be registered before the warning is issued. It comes with the baseUrl() call below
    // and not with the reload in writeSetting, and the test fails if it never appears.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("refusing service address.*only https://")));
    // A refused address gives an empty string and does not fall back to the default, so requests
    // do not silently go to another service.
    QCOMPARE(ServiceSettings::baseUrl(), QString());
    const QUrl url = ApiClient::url(QStringLiteral("/auth/me"));
    // The error reaches the caller when the request is awaited, as an ordinary transport failure.
    // GET and POST are both tried.
    QVERIFY_THROWS_EXCEPTION(TransportError, TestWait::await(HttpClient::get(url, ApiClient::headersFor())));
    QVERIFY_THROWS_EXCEPTION(TransportError,
                             TestWait::await(HttpClient::post(ApiClient::url(QStringLiteral("/auth/login")),
                                                              ApiClient::headersFor(), "{}")));
    QCOMPARE(server.requests().size(), 0);
}

void TestServiceSettings::loopbackAddressReachesLocalService()
{
    ScriptedHttpServer server;
    server.on("GET", QStringLiteral("/app/version"), ScriptedHttpServer::json(200, {{"version", "0.6.8"}}));
    // The server reports its address as 127.0.0.1. Swapping in the name sends the request through
    // the localhost case.
    writeSetting(server.baseUrl().replace(QLatin1String("127.0.0.1"), QLatin1String("localhost")));
    const HttpResponse response =
        TestWait::await(HttpClient::get(ApiClient::url(QStringLiteral("/app/version")), {}));
    QCOMPARE(response.statusCode, 200);
    QCOMPARE(server.count("GET", QStringLiteral("/app/version")), 1);

    // An override (used by local runs and tests) is checked the same way.
    ServiceSettings::overrideBaseUrl(server.baseUrl());
    QCOMPARE(ServiceSettings::baseUrl(), server.baseUrl());
}

QTEST_GUILESS_MAIN(TestServiceSettings)
#include "tst_service_settings.moc"
