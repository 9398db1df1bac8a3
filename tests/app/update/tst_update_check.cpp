// The version check: comparing versions, reading the release record, and
// asking the service for it over loopback.

#include "scripted_http_server.h"
#include "test_wait.h"

#include "models/update_info.h"
#include "services/update_service.h"
#include "utils/version_utils.h"

#include <QtTest>

using namespace std::chrono_literals;
using OJson = nlohmann::ordered_json;

// The table tests call the comparison and the record reader directly, without a network. The check
// tests run UpdateService against a scripted server on loopback, where any failure has to come
// back as an empty optional.
class TestUpdateCheck : public QObject {
    Q_OBJECT

private slots:
    void compareVersionsTable_data();
    void compareVersionsTable();
    void readsReply_data();
    void readsReply();
    void updateAndForceFlags_data();
    void updateAndForceFlags();
    void checkSendsNoAuthorizationAndReadsAnswer();
    void checkGivesNoneForBadAnswers_data();
    void checkGivesNoneForBadAnswers();
    void checkGivesNoneAfterTimeLimit();
    void checkGivesNoneWithoutServer();
};

// The expected value is the order of a against b: -1 for older, 0 for equal, 1 for newer.
void TestUpdateCheck::compareVersionsTable_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    // Parts are compared as numbers: 8 is below 10, although as text "8" would sort after "10".
    QTest::newRow("patch older") << "0.6.8" << "0.6.10" << -1;
    QTest::newRow("build metadata ignored") << "0.6.8" << "0.6.8+12" << 0;
    QTest::newRow("missing part is zero") << "1.2" << "1.2.0" << 0;
    // Both suffixes are dropped, so a pre-release counts as equal to its release, unlike in
    // semantic versioning.
    QTest::newRow("pre-release and build") << "1.2.3-beta+7" << "1.2.3" << 0;
    QTest::newRow("numeric not textual") << "1.10" << "1.9" << 1;
    QTest::newRow("letters dropped") << "1.2a" << "1.2" << 0;
    QTest::newRow("blanks trimmed") << "  2.0 " << "2" << 0;
    QTest::newRow("empty is zero") << "" << "0.0.0" << 0;
    // The part between the two dots is read as 0, giving 1.0.3.
    QTest::newRow("empty part") << "1..3" << "1.0.3" << 0;
    QTest::newRow("leading zeros") << "1.007" << "1.7" << 0;
    // The first differing part decides: 7 against 6 settles it, and the 99 after it is not
    // considered.
    QTest::newRow("newer minor") << "0.7.0" << "0.6.99" << 1;
    // Far past any integer type: compared exactly, no wrap-around.
    QTest::newRow("huge part newer") << "1.99999999999999999999999" << "1.99999999999999999999998" << 1;
    // The large part is 2^64 + 1. Wrapped to 64 bits it would become 1 and make 0.6.8 look newer.
    QTest::newRow("huge against small") << "0.6.8" << "0.6.18446744073709551617" << -1;
    // The texts differ in length but not in value, so leading zeros must not count when long parts
    // are compared.
    QTest::newRow("huge equal with zeros") << "0.00099999999999999999999" << "0.99999999999999999999" << 0;
}

void TestUpdateCheck::compareVersionsTable()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(compareVersions(a, b), expected);
    // Swapping the arguments must flip the sign, which also tests each row in the other direction.
    // The results have to be exactly -1, 0 or 1, not just of the right sign.
    QCOMPARE(compareVersions(b, a), -expected);
}

// Every row is valid JSON, since readsReply parses without an error path. The columns after the
// reply are the values expected from the record, with missing or unusable fields falling back to
// defaults.
void TestUpdateCheck::readsReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("min");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("url");        // "-" for none
    QTest::addColumn<qint64>("size");        // -1 for none

    // The macos address must be passed over in favour of the linux one.
    QTest::newRow("full")
        << QByteArray(R"({"latest":"0.7.0","min":"0.6.0","force":true,"notes":"修复",)"
                      R"("url":{"linux":"https://h/T-0.7.0.tar.gz","macos":"x"},"size":{"linux":123}})")
        << "0.7.0" << "0.6.0" << true << "修复" << "https://h/T-0.7.0.tar.gz" << qint64(123);
    QTest::newRow("empty object keeps defaults")
        << QByteArray("{}") << "0.0.0" << "0.0.0" << false << "" << "-" << qint64(-1);
    // Only the JSON value true forces an update; the text "true" does not.
    QTest::newRow("force as text is not forced")
        << QByteArray(R"({"force":"true"})") << "0.0.0" << "0.0.0" << false << "" << "-" << qint64(-1);
    // A bare number serves as the size for whichever platform has an address.
    QTest::newRow("single size applies to every url")
        << QByteArray(R"({"url":{"linux":"https://h/a"},"size":123456})")
        << "0.0.0" << "0.0.0" << false << "" << "https://h/a" << qint64(123456);
    // Inside the per-platform object, digits given as text are accepted, so "77" gives 77.
    QTest::newRow("size as text")
        << QByteArray(R"({"url":{"linux":"https://h/a"},"size":{"linux":"77"}})")
        << "0.0.0" << "0.0.0" << false << "" << "https://h/a" << qint64(77);
    QTest::newRow("unreadable size")
        << QByteArray(R"({"url":{"linux":"https://h/a"},"size":{"linux":"big"}})")
        << "0.0.0" << "0.0.0" << false << "" << "https://h/a" << qint64(-1);
    // A negative number counts as no size rather than being passed on.
    QTest::newRow("negative size")
        << QByteArray(R"({"url":{"linux":"https://h/a"},"size":{"linux":-5}})")
        << "0.0.0" << "0.0.0" << false << "" << "https://h/a" << qint64(-1);
    // Text in place of the whole size field is not read, even though the same text would be
    // accepted inside the per-platform object.
    QTest::newRow("size of another kind")
        << QByteArray(R"({"url":{"linux":"https://h/a"},"size":"9"})")
        << "0.0.0" << "0.0.0" << false << "" << "https://h/a" << qint64(-1);
    // With no linux address there is no size either, although the bare 5 would otherwise apply.
    QTest::newRow("only another platform")
        << QByteArray(R"({"url":{"macos":"https://h/a"},"size":5})")
        << "0.0.0" << "0.0.0" << false << "" << "-" << qint64(-1);
    QTest::newRow("null url is empty")
        << QByteArray(R"({"url":{"linux":null}})") << "0.0.0" << "0.0.0" << false << "" << "-" << qint64(-1);
    QTest::newRow("url not an object")
        << QByteArray(R"({"url":"https://h/a"})") << "0.0.0" << "0.0.0" << false << "" << "-" << qint64(-1);
    // Numbers become their text form, so 0.5 gives the version "0.5".
    QTest::newRow("numbers as text")
        << QByteArray(R"({"latest":1,"min":0.5,"notes":7})") << "1" << "0.5" << false << "7" << "-" << qint64(-1);
}

void TestUpdateCheck::readsReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, latest);
    QFETCH(QString, min);
    QFETCH(bool, force);
    QFETCH(QString, notes);
    QFETCH(QString, url);
    QFETCH(qint64, size);
    const UpdateInfo info = UpdateInfo::fromJson(OJson::parse(reply.toStdString()));
    QCOMPARE(info.latest, latest);
    QCOMPARE(info.min, min);
    QCOMPARE(info.force, force);
    QCOMPARE(info.notes, notes);
    // The fallbacks match the markers in the table, so one comparison covers both a present and an
    // absent value.
    QCOMPARE(info.urlFor().value_or(QStringLiteral("-")), url);
    QCOMPARE(info.sizeFor().value_or(-1), size);
}

// All rows are judged against a running version of 0.6.8. The two flags are independent: an update
// can be forced while hasUpdate is false.
void TestUpdateCheck::updateAndForceFlags_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("hasUpdate");
    QTest::addColumn<bool>("forced");
    QTest::newRow("same version") << QByteArray(R"({"latest":"0.6.8","min":"0.6.0"})") << false << false;
    QTest::newRow("newer") << QByteArray(R"({"latest":"0.6.9","min":"0.6.0"})") << true << false;
    // 0.6.8 is below the minimum 0.6.9, which forces the update even though latest offers nothing
    // newer.
    QTest::newRow("min newer forces even when latest equals")
        << QByteArray(R"({"latest":"0.6.8","min":"0.6.9"})") << false << true;
    // With min left out it defaults to 0.0.0, so the flag alone does the forcing.
    QTest::newRow("force flag") << QByteArray(R"({"latest":"0.6.8","force":true})") << false << true;
    QTest::newRow("older latest") << QByteArray(R"({"latest":"0.6.7"})") << false << false;
}

void TestUpdateCheck::updateAndForceFlags()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, hasUpdate);
    QFETCH(bool, forced);
    const UpdateInfo info = UpdateInfo::fromJson(OJson::parse(reply.toStdString()));
    QCOMPARE(info.hasUpdate(QStringLiteral("0.6.8")), hasUpdate);
    QCOMPARE(info.isForced(QStringLiteral("0.6.8")), forced);
}

void TestUpdateCheck::checkSendsNoAuthorizationAndReadsAnswer()
{
    ScriptedHttpServer server;
    server.on("GET", QStringLiteral("/app/version"),
              ScriptedHttpServer::json(200, {{"latest", "0.7.0"}, {"url", {{"linux", "https://h/x"}}}}));
    // The address comes from a function that refers to the server, so the server is declared first
    // and outlives the service.
    UpdateService service([&] { return server.baseUrl(); });
    const std::optional<UpdateInfo> info = TestWait::await(service.check());
    QVERIFY(info);
    QCOMPARE(info->latest, QStringLiteral("0.7.0"));
    QCOMPARE(info->urlFor().value_or(QString()), QStringLiteral("https://h/x"));
    const auto requests = server.requestsFor("GET", QStringLiteral("/app/version"));
    // Stops the test when no request arrived, so first() below is not called on an empty list.
    QCOMPARE(requests.size(), 1);
    QVERIFY(!requests.first().hasHeader("Authorization"));
}

// Several bodies would be a usable record or contain one, with a latest of 9.9.9, so those rows
// fail only if the status or the outer shape is ignored.
void TestUpdateCheck::checkGivesNoneForBadAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("server error") << 500 << QByteArray(R"({"latest":"9.9.9"})");
    // Success codes other than 200 are not accepted either.
    QTest::newRow("created is not 200") << 201 << QByteArray(R"({"latest":"9.9.9"})");
    QTest::newRow("not found") << 404 << QByteArray(R"({"detail":"no"})");
    // The record inside the list is well formed, but the top level has to be an object.
    QTest::newRow("list body") << 200 << QByteArray(R"([{"latest":"9.9.9"}])");
    QTest::newRow("not json") << 200 << QByteArray("<html>");
    QTest::newRow("empty body") << 200 << QByteArray();
}

void TestUpdateCheck::checkGivesNoneForBadAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    ScriptedHttpServer server;
    server.on("GET", QStringLiteral("/app/version"),
              ScriptedHttpServer::raw(status, body, "application/json"));
    UpdateService service([&] { return server.baseUrl(); });
    QVERIFY(!TestWait::await(service.check()));
    // Exactly one request shows that the server was really asked and that a bad answer is not
    // retried.
    QCOMPARE(server.count("GET", QStringLiteral("/app/version")), 1);
}

void TestUpdateCheck::checkGivesNoneAfterTimeLimit()
{
    ScriptedHttpServer server;
    // Answers after the limit: counted as no answer, even though it is valid.
    server.on("GET", QStringLiteral("/app/version"),
              ScriptedHttpServer::json(200, {{"latest", "0.7.0"}}, 1500));
    // The answer is held back for 1500 ms, well past this 300 ms limit but inside the 5000 ms one
    // used below, so only the limit separates the two outcomes.
    UpdateService late([&] { return server.baseUrl(); }, 300ms);
    QVERIFY(!TestWait::await(late.check()));

    // The same answer within the limit is read.
    UpdateService patient([&] { return server.baseUrl(); }, 5000ms);
    QVERIFY(TestWait::await(patient.check()));
    // The limit that applies when none is given.
    QCOMPARE(UpdateService().timeLimit(), 8000ms);
}

void TestUpdateCheck::checkGivesNoneWithoutServer()
{
    // A port that was just in use is taken from a server that ends with the inner block, so the
    // address is well formed but nobody answers there. The number is copied out because the server
    // no longer exists when the check runs.
    quint16 port = 0;
    {
        ScriptedHttpServer gone;
        port = gone.port();
    }
    UpdateService service([port] { return QStringLiteral("http://127.0.0.1:%1").arg(port); });
    QVERIFY(!TestWait::await(service.check()));
    // An address the program refuses to use (plain http elsewhere than loopback).
    UpdateService refused([] { return QStringLiteral("http://example.invalid"); });
    QVERIFY(!TestWait::await(refused.check()));
}

// Provides an application object without a GUI, which gives the network code its event loop and
// needs no display.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
