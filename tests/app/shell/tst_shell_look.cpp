// What the shell draws with: the Chinese UI font, the icon font and its
// glyphs, the logo resource. Renders the login screen (both methods, a
// debug code shown), the main screen at 1024 and 600 points, a toast of
// each kind and both dialogs into PNGs for a look: into $TALLYMERE_SHOTS_DIR
// when set, else <build>/shots.

#include "server_process.h"
#include "shown_main_screen.h"
#include "../context_fixture.h"
#include "test_platform.h"
#include "test_wait.h"

#include "config/theme.h"
#include "controls/app_dialogs.h"
#include "controls/app_logo.h"
#include "controls/app_toast.h"
#include "controls/empty_state.h"
#include "controls/form_field.h"
#include "controls/info_row.h"
#include "controls/inline_tile.h"
#include "controls/material_icon.h"
#include "controls/offline_banner.h"
#include "controls/section_card.h"
#include "controls/section_label.h"
#include "controls/stat_box.h"
#include "controls/stat_chip.h"
#include "controls/async_submit_button.h"
#include "controls/page_stack.h"
#include "providers/auth_provider.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
#include "screens/tallymere_app.h"
#include "services/auth_service.h"
#include "services/service_settings.h"
#include "utils/clock_timer.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QtTest>

// Checks that the fonts, icons and logo can really be drawn, then puts screens and controls into
// known states and saves a PNG of each. The pictures are not compared with anything: a test fails
// only when a state cannot be reached or a file cannot be written. All tests share the output
// folder and the manual clock set up in initTestCase, and all shots go through save(). The login
// test talks to a server process it starts itself, while the dialog and control tests build small
// windows of their own.
class TestShellLook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fontsAndIcons();
    void logo();
    void loginScreen();
    void mainScreen_data();
    void mainScreen();
    void toastsAndDialogs();
    void sharedControls();

private:
    void save(QWidget *widget, const QString &name);

    QString m_dir;
};

void TestShellLook::initTestCase()
{
    // Done once before any widget exists, so that each test draws with the application's own
    // settings.
    TallymereApp::applySettings(*qApp);
    m_dir = qEnvironmentVariable("TALLYMERE_SHOTS_DIR");
    // If the binary directory is not given either, the working directory is used: a run by hand
    // from /tmp writes to /tmp/shots.
    if (m_dir.isEmpty())
        m_dir = qEnvironmentVariable("TALLYMERE_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/shots");
    QDir().mkpath(m_dir);
    // Fades are instant and toasts stay until dismissed: each shot shows the
    // finished state without waiting.
    Clock::setManualForTesting(true);
}

void TestShellLook::cleanupTestCase()
{
    // The manual mode is a static switch, not tied to one object, so it is handed back when the
    // last test is done.
    Clock::setManualForTesting(false);
}

// Renders the widget with its children into a pixmap and writes it under the given name, replacing
// an earlier file. A failed check here marks the test as failed but returns only from this helper;
// the calling test goes on with its next step.
void TestShellLook::save(QWidget *widget, const QString &name)
{
    // grab() paints the widget itself instead of copying the screen, so it also works for a widget
    // that was never shown, such as the fallback logo.
    const QPixmap shot = widget->grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(m_dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void TestShellLook::fontsAndIcons()
{
    // Chinese text is drawn with a CJK font.
    const QFont ui = Theme::font(14);
    QVERIFY2(Theme::fontFamily().contains(QStringLiteral("CJK")), qPrintable(Theme::fontFamily()));
    QVERIFY(QFontMetrics(ui).inFontUcs4(U'记'));
    QVERIFY(QFontMetrics(ui).inFontUcs4(U'账'));

    QVERIFY(MaterialIcon::ensureLoaded());
    QCOMPARE(MaterialIcon::codePoint(u"people"), std::optional<char32_t>(0xe7fb));
    QCOMPARE(MaterialIcon::codePoint(u"check_circle"), std::optional<char32_t>(0xe86c));
    // An unknown name must give an empty result, so that a mistyped icon can be told from a real
    // glyph.
    QCOMPARE(MaterialIcon::codePoint(u"no_such_icon"), std::nullopt);
    // A QRawFont stands for one physical font. Asking it, and not a QFont, keeps a glyph borrowed
    // from a fallback font from hiding a gap in the icon font.
    const QRawFont icons = QRawFont::fromFont(MaterialIcon::font(24));
    QVERIFY(icons.isValid());
    // Icon names to be checked against the font; extend the list when a control starts to use
    // another one.
    const QStringList used{"today", "calendar_today", "people", "people_outline", "account_balance_wallet",
                           "person", "person_outline", "pets", "check_circle", "error", "info", "alarm",
                           "cloud_off", "vpn_key", "phone_android", "sms", "person_outline", "lock_outline",
                           "visibility", "visibility_off", "bug_report", "keyboard_hide", "event",
                           "arrow_drop_down"};
    for (const QString &name : used) {
        const auto code = MaterialIcon::codePoint(name);
        // Two separate faults are told apart here: a name without a code point, and a code point
        // without a glyph. The first check must come first because the second dereferences the
        // optional.
        QVERIFY2(code, qPrintable(name));
        QVERIFY2(icons.supportsCharacter(uint(*code)), qPrintable(name));
    }
}

void TestShellLook::logo()
{
    QVERIFY(!AppLogo::image().isNull());
    AppLogo logo(40);
    QVERIFY(!logo.usesFallback());
    // The path belongs to the class, not to one logo, so it affects the logos built after this
    // call. It has to be cleared again below, before later tests draw their screens.
    AppLogo::setResourcePathForTesting(QStringLiteral(":/no/such/logo.png"));
    AppLogo fallback(40);
    QVERIFY(fallback.usesFallback());
    save(&fallback, QStringLiteral("logo-fallback"));
    AppLogo::setResourcePathForTesting({});
}

void TestShellLook::loginScreen()
{
    // The server has to be running before its address is handed to the settings and the fixture.
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    TestPlatform platform;
    ServiceSettings::overrideBaseUrl(server.baseUrl());
    ContextFixture fixture(server.baseUrl());
    AuthProvider &auth = fixture.context.auth();
    // The stored token is read to the end before the app is built, so the first page is chosen
    // from a settled sign-in state. The cast below checks that this page is the login screen.
    TestWait::await(auth.loadToken());

    TallymereApp app(fixture.context);
    app.resize(1024, 768);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    auto *login = qobject_cast<LoginScreen *>(app.pageStack()->currentPage());
    QVERIFY(login);
    TestWait::settle();
    save(&app, QStringLiteral("login-account"));

    // Submitting a two-letter user name with an untouched password makes the form complain. The
    // shot follows without waiting, so the complaint has to appear within the click itself.
    login->findChild<FormField *>(QStringLiteral("usernameField"))->setText(QStringLiteral("ab"));
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("accountSubmit")), Qt::LeftButton);
    save(&app, QStringLiteral("login-account-invalid"));

    login->setMethod(LoginScreen::Phone);
    // Typed key by key into the inner line edit, so the text passes through the same input
    // handling as a user's typing.
    QTest::keyClicks(login->findChild<FormField *>(QStringLiteral("phoneField"))->lineEdit(),
                     QStringLiteral("13900139000"));
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("codeButton")), Qt::LeftButton);
    // The code comes back from the server process, so its arrival is polled for up to 10 seconds
    // before the shot.
    QTRY_VERIFY_WITH_TIMEOUT(login->debugCode().has_value(), 10000);
    TestWait::settle();
    save(&app, QStringLiteral("login-phone-debug-code"));

    // The same window is narrowed instead of building a new one, so the number and the debug code
    // stay in view.
    app.resize(420, 760);
    TestWait::settle();
    save(&app, QStringLiteral("login-phone-narrow"));
    // The override is static and would otherwise point later tests at a server that ends with this
    // one.
    ServiceSettings::overrideBaseUrl({});
}

void TestShellLook::mainScreen_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1024") << 1024;
    QTest::newRow("600") << 600;
}

void TestShellLook::mainScreen()
{
    QFETCH(int, width);
    ShownMainScreen shown({width, 768});
    QVERIFY(shown.exposed());
    shown.screen.selectTab(1);
    // Each row writes its own file, main-1024.png and main-600.png, so the rows do not overwrite
    // each other.
    save(&shown.screen, QStringLiteral("main-%1").arg(width));
}

void TestShellLook::toastsAndDialogs()
{
    QWidget window;
    window.resize(800, 560);
    window.setAutoFillBackground(true);
    auto *stack = new PageStack({}, &window);
    // The window has no layout, so the stack is sized by hand to fill it.
    stack->setGeometry(window.rect());
    auto *page = new EmptyState(QStringLiteral("people"), QStringLiteral("还没有联系人"),
                                QStringLiteral("添加第一位联系人，开始记录你们的故事"), QStringLiteral("添加联系人"),
                                [] {});
    stack->push(page, QStringLiteral("/page"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // One row for each kind: file name, options and text. Information is the kind with neither
    // flag set.
    const struct { const char *name; AppToastOptions options; const char *text; } kinds[] = {
        {"toast-info", {}, "已复制到剪贴板"},
        {"toast-error", {.error = true}, "网络连接失败，请检查网络后重试"},
        {"toast-success", {.success = true}, "注册成功，已自动登录"},
    };
    for (const auto &kind : kinds) {
        // Nothing is dismissed between the kinds, so each shot relies on a new toast taking the
        // place of the one before.
        showAppToast(page, QString::fromUtf8(kind.text), kind.options);
        TestWait::settle();
        save(&window, QString::fromLatin1(kind.name));
    }
    // Under the manual clock the last toast would never time out and would still be in the dialog
    // shots.
    AppToastHost::of(page)->dismissCurrent();
    TestWait::settle();

    // Keeps the task objects alive while their dialogs are open.
    std::vector<QCoro::Task<void>> running;
    // The lambda is kept in a named variable on purpose. The captures of a lambda coroutine live
    // in the lambda object and not in the coroutine frame, so a temporary would leave the
    // suspended body with dangling references.
    auto confirm = [&]() -> QCoro::Task<void> {
        co_await showConfirm(page, QStringLiteral("确定删除「张三」吗？"), QStringLiteral("删除联系人"));
    };
    // The task starts at once and runs up to its first suspension, so the dialog is already on its
    // way when the call returns.
    running.push_back(confirm());
    TestWait::settle();
    save(&window, QStringLiteral("dialog-confirm"));
    // Escape goes to whichever widget has the focus, so the dialog must have taken it by now.
    // Closing the dialog lets the co_await finish before the next one opens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    TestWait::settle();

    auto prompt = [&]() -> QCoro::Task<void> {
        co_await showTextPrompt(page, QStringLiteral("创建"), QStringLiteral("类型名称，如：投资"),
                                QStringLiteral("新增账户类型"));
    };
    running.push_back(prompt());
    TestWait::settle();
    save(&window, QStringLiteral("dialog-prompt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    TestWait::settle();
}

void TestShellLook::sharedControls()
{
    // The window lives on the stack. The controls made with new become its children through the
    // layouts and are deleted with it.
    QWidget window;
    window.resize(720, 760);
    window.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new OfflineBanner([] {}, QStringLiteral("离线模式 - 显示缓存数据")));
    auto *stats = new QWidget;
    auto *row = new QHBoxLayout(stats);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new StatBox(QStringLiteral("任务"), QStringLiteral("12"), QColor(0x4A, 0x90, 0xD9)));
    row->addWidget(new StatBox(QStringLiteral("支出"), QStringLiteral("¥328.00"), QColor(0xE5, 0x39, 0x35)));
    row->addWidget(new StatBox(QStringLiteral("收入"), QStringLiteral("¥1,200.00"), QColor(0x43, 0xA0, 0x47)));
    auto *info = new QWidget;
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->addWidget(new InfoRow(QStringLiteral("phone"), QStringLiteral("138 0013 8000")));
    infoColumn->addWidget(new InfoRow(QStringLiteral("work_outline"),
                                      QStringLiteral("某某科技有限公司 · 产品经理，负责移动端与桌面端的整体体验设计")));
    infoColumn->addWidget(stats);
    column->addWidget(new SectionCard(QStringLiteral("person"), QStringLiteral("基本信息"), info,
                                      new QPushButton(QStringLiteral("编辑"))));
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addWidget(new StatChip(QStringLiteral("待办"), 5, QColor(0x4A, 0x90, 0xD9)));
    chipRow->addWidget(new StatChip(QStringLiteral("已完成"), 12, QColor(0x6E, 0xCB, 0x62)));
    chipRow->addWidget(new StatChip(QStringLiteral("逾期"), 1, QColor(0xE5, 0x39, 0x35)));
    chipRow->addStretch(1);
    column->addWidget(chips);
    column->addWidget(new SectionLabel(QStringLiteral("纪念日")));
    column->addWidget(new InlineTile(QStringLiteral("5月1日"), [] {}));
    auto *submit = new AsyncSubmitButton(QStringLiteral("保存"));
    column->addWidget(submit);
    auto *busy = new AsyncSubmitButton(QStringLiteral("保存"));
    // Same label as the button above, so the idle and the busy look can be compared side by side.
    busy->setBusy(true);
    column->addWidget(busy);
    auto *empty = new EmptyState(QStringLiteral("bar_chart"), QStringLiteral("暂无数据"), QString(),
                                 QStringLiteral("去记一笔"));
    column->addWidget(empty);
    // Without an action the button is there but disabled; without a label there is none.
    QVERIFY(empty->actionButton() && !empty->actionButton()->isEnabled());
    QVERIFY(!EmptyState(QStringLiteral("info"), QStringLiteral("t"), {}, {}, [] {}).actionButton());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TestWait::settle();
    save(&window, QStringLiteral("shared-controls"));
}

QTEST_MAIN(TestShellLook)
#include "tst_shell_look.moc"
