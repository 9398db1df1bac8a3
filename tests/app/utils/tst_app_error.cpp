/*
 * Pins how AppError turns HTTP statuses, JSON error bodies and exceptions into Chinese messages.
 * Each _data slot fills a table, and QTest runs the slot of the matching name once per row. The
 * rows mostly fix precedence: which source wins when several could supply the text, and when the
 * fallback applies. Exceptions travel as std::exception_ptr, so one column can hold unrelated
 * types; the last slot covers the overload that takes a reference.
 */
#include "utils/api_error.h"
#include "utils/network_errors.h"

#include <QTest>

#include <stdexcept>

// Test data columns are stored by metatype, so the column types that Qt does not know need a
// declaration.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::exception_ptr)

class TstAppError : public QObject {
    Q_OBJECT

private slots:
    void httpStatus_data();
    void httpStatus();
    void detail_data();
    void detail();
    void from_data();
    void from();
    void fromReferenceMatchesPointer();
};

// 400 and 422 share one text, as do 500 and 503, while 409 and 499 stand for 4xx codes without a
// text of their own.
void TstAppError::httpStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<std::optional<QString>>("detail");
    QTest::addColumn<QString>("expected");
    // Typed as the column is: QTest compares the type of each streamed value with its column, so a
    // bare std::nullopt would not fit.
    const std::optional<QString> none;
    QTest::newRow("400") << 400 << none << "输入内容有误，请检查后重试";
    QTest::newRow("422") << 422 << none << "输入内容有误，请检查后重试";
    QTest::newRow("401") << 401 << none << "登录状态已失效，请重新登录";
    // A server detail replaces the standard text after trimming; the next row shows that one made
    // of whitespace counts as absent.
    QTest::newRow("401 with detail") << 401 << std::optional<QString>("  令牌已过期 ") << "令牌已过期";
    QTest::newRow("401 with blank detail") << 401 << std::optional<QString>(" \t") << "登录状态已失效，请重新登录";
    QTest::newRow("403") << 403 << none << "没有权限执行该操作";
    QTest::newRow("404") << 404 << none << "请求的资源不存在";
    QTest::newRow("409") << 409 << none << "操作失败，请稍后重试";
    QTest::newRow("499") << 499 << none << "操作失败，请稍后重试";
    QTest::newRow("500") << 500 << none << "服务暂时不可用，请稍后重试";
    QTest::newRow("503") << 503 << none << "服务暂时不可用，请稍后重试";
}

void TstAppError::httpStatus()
{
    QFETCH(int, status);
    QFETCH(std::optional<QString>, detail);
    QFETCH(QString, expected);
    QCOMPARE(AppError::httpStatus(status, detail), expected);
}

// `detail` beats `error`, and a value that is blank or not a string is passed over for the next
// key. Only an object is searched, so list, text and null bodies give no detail.
void TstAppError::detail_data()
{
    QTest::addColumn<Json>("body");
    QTest::addColumn<std::optional<QString>>("expected");
    const std::optional<QString> none;
    QTest::newRow("detail text") << Json{{"detail", " 用户名已存在 "}} << std::optional<QString>("用户名已存在");
    QTest::newRow("detail list, message text")
        << Json{{"detail", Json::array({Json{{"loc", "x"}}})}, {"message", "bad"}} << std::optional<QString>("bad");
    QTest::newRow("detail before error") << Json{{"error", "e"}, {"detail", "d"}} << std::optional<QString>("d");
    QTest::newRow("blank detail, error") << Json{{"detail", "  "}, {"error", "e"}} << std::optional<QString>("e");
    QTest::newRow("number skipped") << Json{{"detail", 5}, {"message", "m"}} << std::optional<QString>("m");
    QTest::newRow("all blank") << Json{{"detail", ""}, {"error", " "}, {"message", "\n"}} << none;
    QTest::newRow("list body") << Json::array({Json{{"detail", "x"}}}) << none;
    QTest::newRow("text body") << Json("oops") << none;
    QTest::newRow("null body") << Json() << none;
}

void TstAppError::detail()
{
    QFETCH(Json, body);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(AppError::detail(body), expected);
}

// The expected order is exception type first, then marker words in the text with network ahead of
// timeout, then the caller's fallback.
void TstAppError::from_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("expected");
    const QString network = "网络连接失败，请检查网络后重试";
    const QString timeout = "请求超时，请检查网络后重试";
    const QString format = "服务器返回数据异常，请稍后重试";
    const QString fallback = "加载失败，请稍后重试";
    // The generic parameter keeps the concrete type; taking a std::exception by value would slice
    // it and lose what the type rows test.
    auto ptr = [](auto e) { return std::make_exception_ptr(e); };
    QTest::newRow("timeout type") << ptr(TimeoutError("whatever")) << timeout;
    QTest::newRow("transport type") << ptr(TransportError("Host not found")) << network;
    QTest::newRow("format type") << ptr(FormatError("bad json")) << format;
    // The same words in a plain runtime_error mean a network failure, as a later row shows, so
    // this proves the type is looked at first.
    QTest::newRow("type wins over text") << ptr(FormatError("Connection refused")) << format;
    // Captures the parser's own exception from an unfinished object. If parsing did not throw, the
    // null pointer would yield the fallback and fail the row.
    QTest::newRow("json parse error") << [] {
        try {
            const Json parsed = Json::parse("{");
            Q_UNUSED(parsed);
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    }() << format;
    QTest::newRow("Connection reset and more")
        << ptr(std::runtime_error("Connection reset by peer, errno = 104")) << network;
    QTest::newRow("SocketException") << ptr(std::runtime_error("SocketException: x")) << network;
    QTest::newRow("Failed host lookup") << ptr(std::runtime_error("Failed host lookup: 'api'")) << network;
    QTest::newRow("Network is unreachable") << ptr(std::runtime_error("Network is unreachable")) << network;
    QTest::newRow("abort") << ptr(std::runtime_error("Software caused connection abort")) << network;
    QTest::newRow("TimeoutException text") << ptr(std::runtime_error("TimeoutException after 0:00:15")) << timeout;
    QTest::newRow("FormatException text") << ptr(std::runtime_error("FormatException: Unexpected")) << format;
    QTest::newRow("network text before timeout text")
        << ptr(std::runtime_error("TimeoutException / Connection refused")) << network;
    QTest::newRow("unrecognised") << ptr(std::runtime_error("name is required")) << fallback;
    // Differs from the recognised "Connection refused" only in its first letter, so matching must
    // be case-sensitive.
    QTest::newRow("lower-case words do not match") << ptr(std::runtime_error("connection refused")) << fallback;
    QTest::newRow("not a std::exception") << std::make_exception_ptr(42) << fallback;
    // A null pointer must not be rethrown, so it has to be handled before any type matching.
    QTest::newRow("no error") << std::exception_ptr() << fallback;
}

void TstAppError::from()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, expected);
    // This fallback must stay equal to `fallback` in from_data(), which the unmatched rows expect.
    QCOMPARE(AppError::from(error, QStringLiteral("加载失败，请稍后重试")), expected);
}

// Without a fallback argument the general text is used. The second check passes a TransportError
// through a base reference, so its dynamic type must still decide the message.
void TstAppError::fromReferenceMatchesPointer()
{
    QCOMPARE(AppError::from(std::runtime_error("x")), QStringLiteral("操作失败，请稍后重试"));
    const TransportError transport("refused");
    const std::exception &asBase = transport;
    QCOMPARE(AppError::from(asBase), QStringLiteral("网络连接失败，请检查网络后重试"));
}

QTEST_GUILESS_MAIN(TstAppError)
#include "tst_app_error.moc"
