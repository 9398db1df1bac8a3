// Request conventions: headers, decoding of single objects and lists (over
// real loopback HTTP for the edge statuses), the service client's send()
// (token read at each request, a refused token reported once), URLs,
// header-safe texts and the naming of this computer.

#include "scripted_http_server.h"
#include "test_platform.h"
#include "test_wait.h"

#include "services/api_client.h"
#include "services/fixed_token_source.h"
#include "services/service_client.h"
#include "services/device_info_native.h"
#include "utils/http_header_safe.h"
#include "utils/network_errors.h"

#include <QtTest>

// Lets a Reply travel through the QVariant based test tables, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

namespace {

// Scripts one answer for /probe and fetches it over loopback HTTP, blocking until it arrives. The
// decode tests therefore work on a response that went through the real client, not on one built by
// hand.
HttpResponse fetch(ScriptedHttpServer &server, const ScriptedHttpServer::Reply &reply)
{
    server.on("GET", QStringLiteral("/probe"), reply);
    return TestWait::await(HttpClient::get(ApiClient::url(server.baseUrl(), QStringLiteral("/probe")),
                                           ApiClient::headersFor(QStringLiteral("t"))));
}

} // namespace

// QtTest runs the private slots in declaration order and calls a test once for each row of its
// _data slot. Most tests own their server, but the cached device name and the installed Platform
// are process-wide, so the device tests set up what they need themselves.
class TestApiClient : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void headersFor();
    void decodeSuccess_data();
    void decodeSuccess();
    void decodeFailure_data();
    void decodeFailure();
    void decodeUnauthorized();
    void sendReadsTokenAtEachRequest();
    void sendReportsRefusedToken_data();
    void sendReportsRefusedToken();
    void decodeList_data();
    void decodeList();
    void apiExceptionTextForm();
    void urlEncodesQuery();

    void headerSafeValue_data();
    void headerSafeValue();

    void deviceNaming();
    void deviceNamingWithoutService();
};

void TestApiClient::cleanup()
{
    // initDeviceInfo() fills this cache for the whole process. QtTest calls cleanup() after each
    // test function and each data row, so deviceNaming() can count on an empty cache when it
    // checks the host name fallback.
    DeviceInfoNative::setCachedDisplayName(QString());
}

void TestApiClient::headersFor()
{
    const HttpHeaders bare = ApiClient::headersFor();
    // The size check proves that a missing token adds no Authorization entry at all, not even an
    // empty one.
    QCOMPARE(bare.size(), 1);
    QCOMPARE(bare.value(QStringLiteral("Content-Type")), QStringLiteral("application/json"));

    const HttpHeaders withToken = ApiClient::headersFor(QStringLiteral("abc.def"));
    QCOMPARE(withToken.size(), 2);
    QCOMPARE(withToken.value(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    QCOMPARE(withToken.value(QStringLiteral("Authorization")), QStringLiteral("Bearer abc.def"));

    // A new map each time: changing one does not change the next.
    HttpHeaders changed = ApiClient::headersFor();
    changed.insert(QStringLiteral("X-Verification-Code"), QStringLiteral("123456"));
    QVERIFY(!ApiClient::headersFor().contains(QStringLiteral("X-Verification-Code")));
}

void TestApiClient::decodeSuccess_data()
{
    QTest::addColumn<ScriptedHttpServer::Reply>("reply");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("204 empty body gives null") << ScriptedHttpServer::raw(204, {}) << QByteArray("null");
    QTest::newRow("200 empty body gives null") << ScriptedHttpServer::raw(200, {}) << QByteArray("null");
    // The key z stands before a on purpose: a decoder that sorted its keys would give
    // {"a":2.5,"m":"文","z":1} and fail this row.
    QTest::newRow("object keeps key order")
        << ScriptedHttpServer::raw(200, R"({"z":1,"a":2.5,"m":"文"})", "application/json")
        << QByteArray(R"({"z":1,"a":2.5,"m":"文"})");
    QTest::newRow("any JSON value") << ScriptedHttpServer::raw(201, "[1,\"x\"]") << QByteArray("[1,\"x\"]");
}

void TestApiClient::decodeSuccess()
{
    QFETCH(ScriptedHttpServer::Reply, reply);
    QFETCH(QByteArray, expected);
    ScriptedHttpServer server;
    const Json decoded = ApiClient::decode(fetch(server, reply));
    // Comparing the dumped text instead of JSON values makes key order and number form count.
    QCOMPARE(QByteArray::fromStdString(decoded.dump()), expected);
}

// The rows walk through the sources of the error text: the detail field, then the message field,
// then a fixed sentence chosen by status.
void TestApiClient::decodeFailure_data()
{
    QTest::addColumn<ScriptedHttpServer::Reply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("400 detail is trimmed")
        << ScriptedHttpServer::json(400, {{"detail", "   用户名已被占用  \n"}}) << 400
        << QStringLiteral("用户名已被占用");
    QTest::newRow("404 not JSON") << ScriptedHttpServer::raw(404, "<html>Not Found</html>", "text/html")
                                  << 404 << QStringLiteral("请求的资源不存在");
    // Here detail is a list, not a text, so it cannot be shown to the user and the message field
    // is used instead.
    QTest::newRow("422 list detail falls back to message")
        << ScriptedHttpServer::json(422, {{"detail", Json::array({{{"loc", "x"}}})}, {"message", "金额无效"}})
        << 422 << QStringLiteral("金额无效");
    // Two spaces trim down to nothing, which counts as no detail, so the fixed sentence for 500
    // applies.
    QTest::newRow("500 blank detail") << ScriptedHttpServer::json(500, {{"detail", "  "}}) << 500
                                      << QStringLiteral("服务暂时不可用，请稍后重试");
    QTest::newRow("403 empty body") << ScriptedHttpServer::raw(403, {}) << 403
                                    << QStringLiteral("没有权限执行该操作");
}

void TestApiClient::decodeFailure()
{
    QFETCH(ScriptedHttpServer::Reply, reply);
    QFETCH(int, status);
    QFETCH(QString, message);
    ScriptedHttpServer server;
    try {
        ApiClient::decode(fetch(server, reply));
        // Reached only when decode() throws nothing. Without it, a wrongly accepted answer would
        // pass the row with no comparison made.
        QFAIL("decode accepted an unsuccessful answer");
    } catch (const ApiException &error) {
        QCOMPARE(error.status(), status);
        QCOMPARE(error.message(), message);
    }
}

// A 401 differs from the other failures: its detail is a usable text, yet it must not be shown.
void TestApiClient::decodeUnauthorized()
{
    ScriptedHttpServer server;
    const HttpResponse response = fetch(server, ScriptedHttpServer::json(401, {{"detail", "Token expired"}}));
    try {
        ApiClient::decode(response);
        QFAIL("decode accepted a 401");
    } catch (const ApiException &error) {
        QCOMPARE(error.status(), 401);
        // The fixed text, not the service's detail.
        QCOMPARE(error.message(), QStringLiteral("登录状态已失效，请重新登录"));
    }

    // A success body that is not JSON is a format error.
    QVERIFY_THROWS_EXCEPTION(FormatError,
                             ApiClient::decode(fetch(server, ScriptedHttpServer::raw(200, "{oops"))));
}

// Unlike decode(), the list form never fails for these answers. A wrong shape, an error status or
// a body that is not JSON all end as an empty list, so the expected column holds "[]" for them.
void TestApiClient::decodeList_data()
{
    QTest::addColumn<ScriptedHttpServer::Reply>("reply");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("list") << ScriptedHttpServer::raw(200, R"([{"id":"1"},{"id":"2"}])")
                          << QByteArray(R"([{"id":"1"},{"id":"2"}])");
    // The inner {3, 4} becomes a JSON array, because an initializer list turns into an object only
    // when its elements are pairs that start with a text.
    QTest::newRow("items of an object") << ScriptedHttpServer::json(200, {{"total", 2}, {"items", {3, 4}}})
                                        << QByteArray("[3,4]");
    QTest::newRow("object without items") << ScriptedHttpServer::json(200, {{"total", 0}}) << QByteArray("[]");
    QTest::newRow("items not a list") << ScriptedHttpServer::json(200, {{"items", "none"}}) << QByteArray("[]");
    QTest::newRow("a number") << ScriptedHttpServer::raw(200, "42") << QByteArray("[]");
    QTest::newRow("500") << ScriptedHttpServer::json(500, {{"detail", "boom"}}) << QByteArray("[]");
    QTest::newRow("404 not JSON") << ScriptedHttpServer::raw(404, "nope") << QByteArray("[]");
    QTest::newRow("401") << ScriptedHttpServer::json(401, {{"detail", "x"}}) << QByteArray("[]");
}

void TestApiClient::decodeList()
{
    QFETCH(ScriptedHttpServer::Reply, reply);
    QFETCH(QByteArray, expected);
    ScriptedHttpServer server;
    // There is no try block here: an exception from decodeList() would fail the row, which is how
    // the 401, 404 and 500 rows prove that errors are swallowed.
    const Json list = ApiClient::decodeList(fetch(server, reply));
    QVERIFY(list.is_array());
    QCOMPARE(QByteArray::fromStdString(list.dump()), expected);
}

void TestApiClient::sendReadsTokenAtEachRequest()
{
    ScriptedHttpServer server;
    // One fallback answer serves the POST and both GETs, since this test looks at what was sent
    // and not at the replies.
    server.setFallback(ScriptedHttpServer::json(200, Json::object()));
    FixedTokenSource account(QStringLiteral("first"), QStringLiteral("u1"));
    ServiceClient client(&account);
    client.setBaseUrl(server.baseUrl());
    const QUrl url = client.url(QStringLiteral("/probe"), {{QStringLiteral("q"), QStringLiteral("a b")}});
    // The space must appear as %20 and not as a plus sign.
    QCOMPARE(url.toEncoded(), (server.baseUrl() + QStringLiteral("/probe?q=a%20b")).toUtf8());

    // The extra header has to join the standard ones, not replace them; the checks on requests[0]
    // look for all three.
    TestWait::await(client.send("POST", url, "{}", {{QStringLiteral("X-Extra"), QStringLiteral("1")}}));
    // A sign-in, a refresh or a logout reaches the next request at once.
    account.setToken(QStringLiteral("second"));
    TestWait::await(client.send("GET", url));
    account.clear();
    TestWait::await(client.send("GET", url));

    // Each send is awaited before the next starts, so the recorded order matches the order of the
    // calls: first token, second token, signed out.
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[0].header("authorization"), QByteArray("Bearer first"));
    QCOMPARE(requests[0].header("content-type"), QByteArray("application/json"));
    QCOMPARE(requests[0].header("x-extra"), QByteArray("1"));
    QCOMPARE(requests[1].header("authorization"), QByteArray("Bearer second"));
    QVERIFY(requests[2].header("authorization").isNull());

    // Without a source the client is signed out.
    ServiceClient anonymous;
    QVERIFY(!anonymous.token().has_value());
    QVERIFY(anonymous.userId().isEmpty());
}

// Only a 401 says that the token itself was refused. A 403 comes from a valid sign-in without the
// right, and a 500 says nothing about the token, so neither may count as a rejection.
void TestApiClient::sendReportsRefusedToken_data()
{
    QTest::addColumn<ScriptedHttpServer::Reply>("reply");
    QTest::addColumn<int>("rejections");
    QTest::newRow("200") << ScriptedHttpServer::json(200, Json::object()) << 0;
    QTest::newRow("403") << ScriptedHttpServer::json(403, {{"detail", "no"}}) << 0;
    QTest::newRow("500") << ScriptedHttpServer::raw(500, "boom") << 0;
    QTest::newRow("401") << ScriptedHttpServer::json(401, {{"detail", "expired"}}) << 1;
}

void TestApiClient::sendReportsRefusedToken()
{
    QFETCH(ScriptedHttpServer::Reply, reply);
    QFETCH(int, rejections);
    ScriptedHttpServer server;
    server.setFallback(reply);
    FixedTokenSource account(QStringLiteral("tok"));
    ServiceClient client(&account);
    client.setBaseUrl(server.baseUrl());
    // The answer is handed back whatever its status; the caller decides.
    const HttpResponse response = TestWait::await(client.send("GET", client.url(QStringLiteral("/x"))));
    QCOMPARE(response.statusCode, reply.status);
    // The count is compared exactly, so reporting the same refusal twice would fail the 401 row.
    QCOMPARE(account.rejections(), rejections);
}

void TestApiClient::apiExceptionTextForm()
{
    const ApiException error(404, QStringLiteral("请求的资源不存在"));
    // what() carries the "Exception: " prefix, while message(), checked in the decode tests, is
    // the bare text for the user.
    QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Exception: 请求的资源不存在"));
    QVERIFY_THROWS_EXCEPTION(FormatError, ApiClient::parseBody("not json"));
    // The try form answers an empty body with nullopt, where parseBody() throws on text it cannot
    // read.
    QVERIFY(!ApiClient::tryParseBody({}).has_value());
}

// Builds the URL only; nothing is sent to this host.
void TestApiClient::urlEncodesQuery()
{
    const QUrl url = ApiClient::url(QStringLiteral("https://api.example.com"), QStringLiteral("/tasks/"),
                                    {{QStringLiteral("q"), QStringLiteral("张 三+1&x=2")},
                                     {QStringLiteral("priority"), QString()},
                                     {QStringLiteral("limit"), QStringLiteral("200")}});
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.path(), QStringLiteral("/tasks/"));
    // The plus, ampersand and equals sign inside the value must be escaped as %2B, %26 and %3D.
    // Left as they are, "&x=2" would turn into a parameter of its own.
    QCOMPARE(url.query(QUrl::FullyEncoded),
             QStringLiteral("q=%E5%BC%A0%20%E4%B8%89%2B1%26x%3D2&priority&limit=200"));
}

// Header values are limited to printable ASCII here. Common typographic characters are mapped to a
// near equivalent first, and what has no equivalent is dropped.
void TestApiClient::headerSafeValue_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The brackets survive as ASCII although the text between them is dropped, which leaves "()"
    // at the end.
    QTest::newRow("chinese name, brackets become ASCII")
        << QStringLiteral("张三的MacBook Pro（工作）") << QStringLiteral("MacBook Pro()");
    QTest::newRow("quotes") << QStringLiteral("Ann‘s “Box”") << QStringLiteral("Ann's \"Box\"");
    QTest::newRow("dashes and no-break space")
        << QStringLiteral("a–b—c\u00A0d") << QStringLiteral("a-b-c d");
    QTest::newRow("full-width comma") << QStringLiteral("x，y") << QStringLiteral("x,y");
    // Dropping CR and LF keeps the value on one header line.
    QTest::newRow("control characters dropped") << QStringLiteral("a\tb\r\nc\u007F") << QStringLiteral("abc");
    // Removing 电脑 leaves the space behind it at the front, so trimming before the removal would
    // not be enough.
    QTest::newRow("trimmed after removal") << QStringLiteral("  电脑 studio - Linux 6.1 ")
                                           << QStringLiteral("studio - Linux 6.1");
    // QCOMPARE treats a null and an empty QString as equal, so the row accepts either.
    QTest::newRow("nothing left") << QStringLiteral("办公室电脑") << QString();
    // The emoji is two UTF-16 units, and both halves must go.
    QTest::newRow("emoji dropped") << QStringLiteral("pc😀1") << QStringLiteral("pc1");
}

void TestApiClient::headerSafeValue()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The leading :: is needed, because inside the class the plain name finds the test slot and
    // not the function under test.
    QCOMPARE(::headerSafeValue(input), expected);
}

// Follows the order a program start takes: names asked for before initDeviceInfo(), then after it,
// then with parts of the device information missing.
void TestApiClient::deviceNaming()
{
    TestPlatform platform;
    platform.deviceInfo.name = QStringLiteral("张三的电脑（家）");
    platform.deviceInfo.release = QStringLiteral("6.1.0-18-amd64");
    platform.deviceInfo.hostName = QStringLiteral("  studio \n");
    platform.deviceInfo.guid = QStringLiteral("4c4c4544004b");

    // Before initDeviceInfo the static host name stands in.
    QCOMPARE(getDeviceDisplayName(), QStringLiteral("studio"));
    initDeviceInfo();
    QCOMPARE(getDeviceDisplayName(), QStringLiteral("张三的电脑（家） - Linux 6.1.0-18-amd64"));
    // The header form is the display name passed through the ASCII rules: 张三的电脑 and 家 vanish and
    // the full-width brackets become "()".
    QCOMPARE(getDeviceNameHeader(), QStringLiteral("() - Linux 6.1.0-18-amd64"));
    // The cache does not affect this one; it still comes from the host name, with its surrounding
    // blanks and newline trimmed.
    QCOMPARE(getDeviceName(), QStringLiteral("studio"));
    QCOMPARE(getStableDeviceId(), std::optional<QString>(QStringLiteral("linux_4c4c4544004b")));
    QCOMPARE(getDeviceType(), QStringLiteral("linux"));

    // The id is read from the platform at each call, so the change shows without another
    // initDeviceInfo().
    platform.deviceInfo.guid.clear();
    QCOMPARE(getStableDeviceId(), std::nullopt);

    // A complaint of the name tool is no name.
    platform.deviceInfo.hostName = QStringLiteral("Could not read the host name");
    QCOMPARE(getDeviceName(), QString());
    // Without a computer name the cache stays empty and the fallback applies.
    platform.deviceInfo.name.clear();
    initDeviceInfo();
    // The fallback is the host name, which still holds the complaint set above, so nothing usable
    // remains.
    QCOMPARE(getDeviceDisplayName(), QString());
}

void TestApiClient::deviceNamingWithoutService()
{
    // No TestPlatform: the device-information service is missing.
    Platform::install(Platform{});
    initDeviceInfo();
    QCOMPARE(getDeviceDisplayName(), QString());
    QCOMPARE(getDeviceNameHeader(), QString());
    QCOMPARE(getStableDeviceId(), std::nullopt);
    // The type does not depend on the service and stays the same without it.
    QCOMPARE(getDeviceType(), QStringLiteral("linux"));
}

// Runs on a QCoreApplication, whose event loop is enough for the loopback traffic, so no display
// is needed.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
