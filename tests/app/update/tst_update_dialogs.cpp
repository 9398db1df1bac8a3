// The update dialogs and the banner: what each state shows (tables), the
// forced dialogs that stay, "后台下载" handing over to the banner, a failure
// closed away, an archive already downloaded, the start-up check, and PNGs
// of every state for a look (into $TALLYMERE_SHOTS_DIR, else <build>/shots).

#include "scripted_http_server.h"
#include "test_platform.h"
#include "test_wait.h"
#include "update_fixture.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "context/profile_seams.h"
#include "controls/app_toast.h"
#include "controls/modal_overlay.h"
#include "controls/overlay_layer.h"
#include "controls/update_card.h"
#include "controls/update_dialog.h"
#include "controls/update_download_dialog.h"
#include "controls/update_progress_banner.h"
#include "providers/auth_provider.h"
#include "screens/tallymere_app.h"
#include "services/self_update.h"
#include "utils/clock_timer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace std::chrono_literals;
using namespace UpdateFixture;
using UpdateViewLogic::Action;

namespace {

// Manual time for a block: open and close animations end at once, so what a
// dialog shows, and whether it closed, is settled as soon as the events ran.
struct ManualClock {
    // Both calls set one process-wide switch, and the destructor passes false whatever was set
    // before. Two nested blocks would therefore put the clock back to real time when the inner one
    // ends.
    ManualClock() { Clock::setManualForTesting(true); }
    ~ManualClock() { Clock::setManualForTesting(false); }
    // A copy would have its own destructor, which would switch manual time off while the first
    // object's block is still running.
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;
};


// Path of the archive on the scripted server. Its signature is served at the same path plus
// ".sig", and the tests put the server's base address in front to get the full URL.
const QString kPath = QStringLiteral("/releases/Tallymere-0.7.0.tar.gz");

// Flattens a button list into one string that a table cell can hold: "*" marks a filled button,
// "(off)" a disabled one, "|" separates them. A filled, disabled install button beside a disabled
// later button reads "立即重启并安装*(off)|稍后(off)". No buttons give an empty string.
QString labels(const QList<UpdateViewLogic::Button> &buttons)
{
    QStringList out;
    for (const auto &b : buttons)
        out.append(b.label + (b.filled ? QStringLiteral("*") : QString())
                   + (b.enabled ? QString() : QStringLiteral("(off)")));
    return out.join(QLatin1Char('|'));
}

// Turns the state name in a table row into the progress value the view functions take. "none"
// means no progress has been reported yet, which is nullopt and not a zero percent download.
std::optional<DownloadProgress> state(const QString &name)
{
    if (name == QLatin1String("none"))
        return std::nullopt;
    // The numbers fit together: 3,500,000 of 8,333,333 bytes is 42 percent, and 3,500,000 bytes
    // print as "3.3 MB", which gives the "42% 3.3 MB" the rows expect.
    if (name == QLatin1String("downloading"))
        return DownloadProgress{QStringLiteral("http_1"), DownloadStatus::downloading, 42, 3'500'000, 8'333'333};
    // Without a total no percentage can be worked out, so it stays 0 while the 2048 received bytes
    // still show up as "2.0 KB".
    if (name == QLatin1String("unknown total"))
        return DownloadProgress{QStringLiteral("http_1"), DownloadStatus::downloading, 0, 2048, std::nullopt};
    if (name == QLatin1String("completed"))
        return DownloadProgress{QStringLiteral("http_1"), DownloadStatus::completed, 100, 10, 10};
    if (name == QLatin1String("failed"))
        return DownloadProgress{QStringLiteral("http_1"), DownloadStatus::failed, 0, 0, std::nullopt};
    // Every other name lands here, so a new state needs its own branch above; a misspelt name in a
    // row would be tested as cancelled.
    return DownloadProgress{QStringLiteral("http_1"), DownloadStatus::cancelled, 0, 0, std::nullopt};
}

// Builds the release data handed to the dialogs. With an empty URL no "linux" entry is made, and
// showUpdateDialog() then shows the notice with its warning line; with a URL the tests get the
// download dialog.
UpdateInfo releaseInfo(const QString &url, bool withNotes = true)
{
    UpdateInfo info;
    info.latest = QStringLiteral("0.7.0");
    info.min = QStringLiteral("0.6.0");
    // The blanks at both ends and the <b> tags are deliberate input: noticeDialog() expects the
    // text to start at "修复" and the label to use plain text, so the tags are not taken as markup.
    if (withNotes)
        info.notes = QStringLiteral("  修复同步时偶发的重复记录\n记账页面支持按账户筛选\n<b>不是标记</b>  ");
    if (!url.isEmpty()) {
        info.urls.insert(QStringLiteral("linux"), url);
        info.sizes.insert(QStringLiteral("linux"), std::nullopt);
    }
    return info;
}

// A page with some content, the update banner's layer over it.
class Host : public QWidget {
public:
    // The banner is built on the given service, so the tests create their SelfUpdate before the
    // Host. Locals are destroyed in reverse order, and the page with its banner is gone before the
    // service is.
    Host(DownloadService &downloads)
    {
        setObjectName(QStringLiteral("hostPage"));
        setStyleSheet(QStringLiteral("QWidget#hostPage { background: #F5F7FA; }"));
        auto *layout = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("今日"));
        title->setFont(Theme::font(Theme::kFontDisplay, QFont::Bold));
        layout->addWidget(title);
        for (int i = 0; i < 6; ++i)
            layout->addWidget(new QLabel(QStringLiteral("任务 %1：整理本周账单").arg(i + 1)));
        button = new QPushButton(QStringLiteral("页面上的按钮"));
        button->setObjectName(QStringLiteral("pageButton"));
        layout->addWidget(button);
        layout->addStretch(1);
        layer = new OverlayLayer(QStringLiteral("updateBannerLayer"), this);
        banner = new UpdateProgressBanner(downloads);
        layer->setContent(banner);
    }
    // The layer is a plain child outside the layout, so nothing else keeps it over the whole page
    // when the size changes.
    void resizeEvent(QResizeEvent *) override { layer->setGeometry(rect()); }

    OverlayLayer *layer;
    UpdateProgressBanner *banner;
    QPushButton *button;
};

} // namespace

// Qt Test runs the private slots: initTestCase() once, init() and cleanup() around each test and
// each of its data rows, and a "_data" slot to fill the table of the test it is named after. The
// helpers below "private:" are not run as tests.
class TestUpdateDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formatSizes_data();
    void formatSizes();
    void downloadStates_data();
    void downloadStates();
    void bannerStates_data();
    void bannerStates();
    void noticeDialog_data();
    void noticeDialog();
    void forcedDownloadDialogStays();
    void backgroundHandsOverToBanner();
    void closingAfterFailureHidesBanner();
    void archiveAlreadyHereNeedsNoRequest();
    void installThatCannotRunShowsMessage();
    void startupCheckOpensDialog();
    void shots();

private:
    // An empty base stands for the address of the current test's own server.
    std::shared_ptr<UpdateSettings> updateSettings(const QString &base = {});
    std::unique_ptr<SelfUpdate> makeSelfUpdate(const QString &base = {});
    void serve(const QByteArray &body, ScriptedHttpServer::Reply reply = {});
    UpdateDownloadDialog *openedDownloadDialog(QWidget *page);
    void save(QWidget *widget, const QString &name);

    // Created once in initTestCase() and kept for the whole run.
    std::unique_ptr<TestPlatform> m_platform;
    // Replaced before each test. It holds the updates folder and, in startupCheckOpensDialog(),
    // the database as well.
    std::unique_ptr<QTemporaryDir> m_dir;
    // New for each test and dropped in cleanup(). shots() also replaces it halfway through to
    // break a transfer.
    std::unique_ptr<ScriptedHttpServer> m_server;
    // One pair for the whole run: the public half goes into the settings, and serve() signs the
    // archives with the pair, so a served archive passes the signature check.
    KeyPair m_keys;
};

// The application settings are applied before the first widget is made. The key pair has to exist
// before any test calls updateSettings() or serve().
void TestUpdateDialogs::initTestCase()
{
    TallymereApp::applySettings(*qApp);
    m_platform = std::make_unique<TestPlatform>();
    m_keys = KeyPair::generate();
}

// A fresh folder and server mean that no archive, pending record or request count is carried from
// one test or data row into the next.
void TestUpdateDialogs::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<ScriptedHttpServer>();
}

// The test function has returned by now, so its local pages and SelfUpdate objects are destroyed
// before the server they talked to.
void TestUpdateDialogs::cleanup()
{
    m_server.reset();
}

// Settings that point a SelfUpdate at the temporary folder and the scripted server. Each call
// makes a new object, but all of one test's settings name the same updates folder on disk.
std::shared_ptr<UpdateSettings> TestUpdateDialogs::updateSettings(const QString &base)
{
    auto settings = std::make_shared<UpdateSettings>();
    settings->publicKey = m_keys.publicKey;
    settings->updateFolder = m_dir->filePath(QStringLiteral("updates"));
    // Nothing creates this folder, so no bundle can be found there.
    // installThatCannotRunShowsMessage() depends on that to make the install fail.
    settings->bundleRoot = m_dir->filePath(QStringLiteral("not-a-bundle"));
    // Lies between the minimum 0.6.0 and the latest 0.7.0 of releaseInfo(), so an update is
    // available; the notice dialog is expected to show it as the current version.
    settings->runningVersion = QStringLiteral("0.6.8");
    // Does nothing, so an install that gets as far as quitting cannot end the test process.
    settings->exit = [](int) {};
    // The address is read once and copied into the function below. It stays usable after shots()
    // has reset m_server, where asking the server again would go through a null pointer.
    const QString address = base.isEmpty() ? m_server->baseUrl() : base;
    settings->baseUrl = [address] { return address; };
    QDir().mkpath(settings->updateFolder);
    return settings;
}

std::unique_ptr<SelfUpdate> TestUpdateDialogs::makeSelfUpdate(const QString &base)
{
    return std::make_unique<SelfUpdate>(*updateSettings(base));
}

// Publishes an archive together with its matching signature. The reply comes by value, so delays
// and stalls scripted by the caller survive while body and content type are overwritten; they
// apply to the archive, not to the signature.
void TestUpdateDialogs::serve(const QByteArray &body, ScriptedHttpServer::Reply reply)
{
    reply.body = body;
    reply.contentType = "application/gzip";
    m_server->on("GET", kPath, reply);
    m_server->on("GET", kPath + QStringLiteral(".sig"), ScriptedHttpServer::raw(200, m_keys.sign(body)));
}

UpdateDownloadDialog *TestUpdateDialogs::openedDownloadDialog(QWidget *page)
{
    UpdateDownloadDialog *dialog = nullptr;
    // QTRY_VERIFY leaves the function with a bare return when it fails, which does not compile in
    // a function returning a pointer. Inside a lambda without a result it does, and a timeout then
    // gives null here. Callers check the pointer before going on.
    [&] { QTRY_VERIFY((dialog = page->window()->findChild<UpdateDownloadDialog *>())); }();
    return dialog;
}

void TestUpdateDialogs::save(QWidget *widget, const QString &name)
{
    QString folder = qEnvironmentVariable("TALLYMERE_SHOTS_DIR");
    // A variable that is set but empty counts as not set. Without it the pictures go below the
    // build folder, and without that below the current folder.
    if (folder.isEmpty())
        folder = qEnvironmentVariable("TALLYMERE_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/shots");
    QDir().mkpath(folder);
    // A failing check returns from save() alone: the test is marked as failed, but shots() carries
    // on with its next picture.
    QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Sizes step by 1024. Plain bytes are written without a decimal, larger units with exactly one.
void TestUpdateDialogs::formatSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.0 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    // The unit is chosen before rounding: 1,048,575 is still below 1,048,576, so it is divided by
    // 1024 to 1023.999 and rounds up to "1024.0 KB" instead of turning into "1.0 MB".
    QTest::newRow("just under a MB") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
    // 3,500,000 / 1,048,576 is 3.338, hence "3.3 MB". A decimal megabyte would give 3.5.
    QTest::newRow("3,500,000") << qint64(3'500'000) << "3.3 MB";
}

void TestUpdateDialogs::formatSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(UpdateViewLogic::formatSize(bytes), text);
}

// The "progress" cell is a name for state(), and the "buttons" cell uses the notation of labels().
// Close and dismiss have separate columns because they differ while an install is starting.
void TestUpdateDialogs::downloadStates_data()
{
    QTest::addColumn<QString>("progress");
    QTest::addColumn<bool>("installing");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<bool>("dismissible");
    QTest::addColumn<bool>("closeShown");

    // Before the first progress arrives there is nothing to send to the background, so the button
    // is "稍后" and not "后台下载", and the status line is empty.
    QTest::newRow("starting") << "none" << false << false << "正在更新" << "" << "稍后" << true << true;
    QTest::newRow("downloading") << "downloading" << false << false << "正在更新" << "42% 3.3 MB"
                                 << "后台下载" << true << true;
    QTest::newRow("downloading, unknown total") << "unknown total" << false << false << "正在更新"
                                                << "0% 2.0 KB" << "后台下载" << true << true;
    // A forced download offers no way out at all: no button, no close cross, no dismissing.
    QTest::newRow("downloading forced") << "downloading" << false << true << "正在更新" << "42% 3.3 MB"
                                        << "" << false << false;
    QTest::newRow("completed") << "completed" << false << false << "下载完成"
                               << "新版本已就绪，点击下方按钮完成安装" << "立即重启并安装*|稍后" << true << true;
    // Being forced takes away "稍后" and the close cross but leaves the install button, which is
    // then the one way forward.
    QTest::newRow("completed forced") << "completed" << false << true << "下载完成"
                                      << "新版本已就绪，点击下方按钮完成安装" << "立即重启并安装*" << false << false;
    // The one row where the last two columns differ: the close cross stays in view, so the layout
    // does not jump, but it is disabled together with both buttons.
    QTest::newRow("installing") << "completed" << true << false << "下载完成" << "正在启动安装程序…"
                                << "立即重启并安装*(off)|稍后(off)" << false << true;
    QTest::newRow("failed") << "failed" << false << false << "下载失败" << "下载失败，请检查网络后重试"
                            << "重试*|稍后" << true << true;
    // Cancelled has no wording of its own; title, text and buttons match the failed row, including
    // the retry.
    QTest::newRow("cancelled reads as failed") << "cancelled" << false << false << "下载失败"
                                               << "下载失败，请检查网络后重试" << "重试*|稍后" << true << true;
    QTest::newRow("failed forced") << "failed" << false << true << "下载失败" << "下载失败，请检查网络后重试"
                                   << "重试*" << false << false;
}

void TestUpdateDialogs::downloadStates()
{
    QFETCH(QString, progress);
    QFETCH(bool, installing);
    QFETCH(bool, forced);
    QFETCH(QString, title);
    QFETCH(QString, status);
    QFETCH(QString, buttons);
    QFETCH(bool, dismissible);
    QFETCH(bool, closeShown);
    const auto view = UpdateViewLogic::downloadView(state(progress), installing, forced);
    QCOMPARE(view.title, title);
    QCOMPARE(view.status, status);
    QCOMPARE(labels(view.buttons), buttons);
    QCOMPARE(view.dismissible, dismissible);
    QCOMPARE(view.showClose, closeShown);
    // Follows the install flag alone. For a forced download closeEnabled is therefore true
    // although showClose is false, so the flag says nothing about whether the cross can be seen.
    QCOMPARE(view.closeEnabled, !installing);
    // The bar is shown in every state that has a progress value, after a failure too.
    QCOMPARE(view.showProgress, progress != QLatin1String("none"));
    if (progress == QLatin1String("failed") || progress == QLatin1String("cancelled"))
        QVERIFY(!view.progressValue); // moving without a value
    // The fallback of -1 lies outside the range of a bar, so a missing value fails the comparison
    // instead of being read from an empty optional.
    if (progress == QLatin1String("completed"))
        QCOMPARE(view.progressValue.value_or(-1), 1.0);
    // QCOMPARE compares floating point numbers with a small tolerance, so 42 percent turned into a
    // fraction need not equal 0.42 to the last bit.
    if (progress == QLatin1String("downloading"))
        QCOMPARE(view.progressValue.value_or(-1), 0.42);
}

void TestUpdateDialogs::bannerStates_data()
{
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("dialogVisible");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("install");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("bar"); // -1 none, -2 moving, else per mille

    QTest::newRow("nothing") << "none" << "0.7.0" << false << false << "" << false << false << -1;
    // An open dialog wins over a running download: nothing of the banner is filled in, not even
    // its text, so the same progress is not shown twice.
    QTest::newRow("dialog open") << "downloading" << "0.7.0" << true << false << "" << false << false << -1;
    QTest::newRow("downloading") << "downloading" << "0.7.0" << false << true
                                 << "正在下载新版本 v0.7.0 · 42%" << false << false << 420;
    QTest::newRow("downloading, no version") << "downloading" << "" << false << true
                                             << "正在下载新版本 · 42%" << false << false << 420;
    // The text still says 0% because that is the reported percentage, while the bar moves without
    // a value.
    QTest::newRow("downloading, unknown total") << "unknown total" << "0.7.0" << false << true
                                                << "正在下载新版本 v0.7.0 · 0%" << false << false << -2;
    // A finished download swaps the bar for the install button and can be closed. A running one
    // has no close button.
    QTest::newRow("completed") << "completed" << "0.7.0" << false << true << "新版本 v0.7.0已就绪，点击安装"
                               << true << true << -1;
    // The failure text leaves out the version, and the banner can be closed but offers no install.
    QTest::newRow("failed") << "failed" << "0.7.0" << false << true << "更新包下载失败" << false << true << -1;
    QTest::newRow("cancelled") << "cancelled" << "0.7.0" << false << true << "更新包下载失败" << false << true << -1;
}

void TestUpdateDialogs::bannerStates()
{
    QFETCH(QString, progress);
    QFETCH(QString, version);
    QFETCH(bool, dialogVisible);
    QFETCH(bool, visible);
    QFETCH(QString, text);
    QFETCH(bool, install);
    QFETCH(bool, close);
    QFETCH(int, bar);
    // The table stores a plain string, so an empty cell stands for an unknown version and is
    // turned into nullopt here.
    const auto view = UpdateViewLogic::bannerView(
        state(progress), version.isEmpty() ? std::nullopt : std::optional<QString>(version), dialogVisible);
    QCOMPARE(view.visible, visible);
    QCOMPARE(view.text, text);
    QCOMPARE(view.showInstall, install);
    QCOMPARE(view.showClose, close);
    // Folds two fields into the one "bar" number. For 42 percent it is 0.42 * 1000 + 0.5 = 420.5,
    // cut to 420; without the added half a product just below 420 would be cut to 419.
    const int shownBar = !view.showProgress ? -1 : (view.progressValue ? int(*view.progressValue * 1000 + 0.5) : -2);
    QCOMPARE(shownBar, bar);
}

void TestUpdateDialogs::noticeDialog_data()
{
    QTest::addColumn<bool>("forced");
    QTest::newRow("not forced") << false;
    QTest::newRow("forced") << true;
}

void TestUpdateDialogs::noticeDialog()
{
    // Has to be in force before the dialog opens, or its opening animation would run in real time.
    ManualClock manual;
    QFETCH(bool, forced);
    auto self = makeSelfUpdate();
    QWidget page;
    page.resize(800, 600);
    page.show();
    bool finished = false;
    // The lambda is kept in a named variable because a coroutine reaches its captures through the
    // lambda object. Calling a temporary one would leave them dangling as soon as the coroutine
    // first suspends.
    auto run = [&]() -> QCoro::Task<void> {
        co_await showUpdateDialog(&page, *self, releaseInfo({}), forced);
        finished = true;
    };
    // The coroutine runs at once up to its first suspension, so the dialog already exists when
    // run() returns and can be looked up without waiting. The task is held until the test ends.
    auto task = run();
    auto *card = page.findChild<UpdateCard *>(QStringLiteral("updateNoticeDialog"));
    QVERIFY(card);
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("updateTitle"))->text(),
             forced ? QStringLiteral("需要更新") : QStringLiteral("发现新版本"));
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("warningLine"))->text(),
             QStringLiteral("暂未配置下载地址，请联系管理员获取安装包。"));
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("latestLine"))->text(), QStringLiteral("最新版本：v0.7.0"));
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("currentLine"))->text(), QStringLiteral("当前版本：v0.6.8"));
    auto *notes = card->findChild<QLabel *>(QStringLiteral("notesText"));
    QCOMPARE(notes->textFormat(), Qt::PlainText);
    QVERIFY(notes->text().startsWith(QStringLiteral("修复")));
    // In a forced notice the button is not created at all, so the test looks for a null pointer
    // and not for a hidden button.
    QCOMPARE(card->findChild<QPushButton *>(QStringLiteral("laterButton")) != nullptr, !forced);

    // Escape and a click on the scrim close only a dialog that is not forced.
    ModalOverlay *overlay = ModalOverlay::of(card);
    QTest::keyClick(overlay, Qt::Key_Escape);
    // The point near the corner of the 800 by 600 page lies outside the card, so the click meets
    // the scrim.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    if (!forced) {
        QTRY_VERIFY(finished);
        return;
    }
    // Lets pending events run first. Otherwise a close that was wrongly under way would not yet
    // have set the flag.
    TestWait::settle();
    QVERIFY(!finished);
    // Without a download address a forced notice has nothing to install, so unlike the forced
    // download dialog it keeps a button to close it.
    auto *closeButton = card->findChild<QPushButton *>(QStringLiteral("closeDialogButton"));
    QCOMPARE(closeButton->text(), QStringLiteral("关闭"));
    QTest::mouseClick(closeButton, Qt::LeftButton);
    QTRY_VERIFY(finished);
}

void TestUpdateDialogs::forcedDownloadDialogStays()
{
    ManualClock manual;
    serve(QByteArray(1000, 'a'));
    auto self = makeSelfUpdate();
    QWidget page;
    page.resize(800, 600);
    page.show();
    bool finished = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await showUpdateDialog(&page, *self, releaseInfo(m_server->baseUrl() + kPath), true);
        finished = true;
    };
    auto task = run();
    UpdateDownloadDialog *dialog = openedDownloadDialog(&page);
    QVERIFY(dialog);
    // shown() is empty until the dialog has received progress, so it is tested before it is used.
    QTRY_VERIFY(dialog->shown() && dialog->shown()->isCompleted());
    // The two are left out in different ways: the close cross exists but is hidden, while the
    // later button is never made.
    QVERIFY(!dialog->findChild<QToolButton *>(QStringLiteral("updateCloseButton"))->isVisible());
    QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("laterButton")));
    ModalOverlay *overlay = ModalOverlay::of(dialog);
    QTest::keyClick(overlay, Qt::Key_Escape);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    TestWait::settle();
    QVERIFY(!finished);
    // The service still counts the dialog as visible, which is what keeps a banner hidden.
    QVERIFY(self->downloads().dialogVisible());
    overlay->finish(); // the test's own way out
    // Waiting lets the coroutine finish while the page and the flag it refers to still exist.
    QTRY_VERIFY(finished);
}

void TestUpdateDialogs::backgroundHandsOverToBanner()
{
    ScriptedHttpServer::Reply slow;
    slow.delayMs = 1500; // long enough to click "后台下载" while it runs, even on a loaded machine
    serve(QByteArray(300'000, 'b'), slow);
    auto self = makeSelfUpdate();
    // Declared after the SelfUpdate so that the banner is destroyed before the service it follows.
    Host host(self->downloads());
    host.resize(900, 600);
    host.show();
    // A child of a window that is not shown is never visible, so the checks on the banner mean
    // something only once the host is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(!host.banner->isVisible());

    auto task = showUpdateDialog(&host, *self, releaseInfo(m_server->baseUrl() + kPath), false);
    UpdateDownloadDialog *dialog = openedDownloadDialog(&host);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->shown() && dialog->shown()->isDownloading());
    QVERIFY(self->downloads().dialogVisible());
    QVERIFY(!host.banner->isVisible()); // hidden while the dialog is open
    auto *background = dialog->findChild<QPushButton *>(QStringLiteral("backgroundButton"));
    QVERIFY(background);
    QCOMPARE(background->text(), QStringLiteral("后台下载"));
    QTest::mouseClick(background, Qt::LeftButton);

    // No manual clock is used here, so the dialog may take a moment to close and its removal is
    // waited for.
    QTRY_VERIFY(!host.window()->findChild<UpdateDownloadDialog *>());
    QVERIFY(!self->downloads().dialogVisible());
    QVERIFY(host.banner->isVisible());
    // Compares only the beginning, because the percentage after it depends on how far the transfer
    // has come.
    QVERIFY(host.banner->view().text.startsWith(QStringLiteral("正在下载新版本 v0.7.0 · ")));
    // The banner takes clicks only on its card: the page beside it works.
    QVERIFY(host.layer->isVisible());
    const QPoint beside = host.button->mapTo(&host, host.button->rect().center());
    // childAt() gives the topmost child at a point that is open to the mouse. If the layer took
    // clicks over its whole area, it would be found here instead of the button.
    QCOMPARE(host.childAt(beside), host.button);

    // The limit leaves ample room for the scripted 1.5 seconds of delay and the transfer itself.
    QTRY_VERIFY_WITH_TIMEOUT(host.banner->view().showInstall, 15000);
    QCOMPARE(host.banner->view().text, QStringLiteral("新版本 v0.7.0已就绪，点击安装"));
    QVERIFY(host.banner->findChild<QPushButton *>(QStringLiteral("bannerInstallButton"))->isVisible());
    QTest::mouseClick(host.banner->findChild<QToolButton *>(QStringLiteral("bannerCloseButton")), Qt::LeftButton);
    QVERIFY(!host.banner->isVisible());
    // Hiding the banner has to take its layer along, or an empty layer would stay over the page.
    QVERIFY(!host.layer->isVisible());
}

void TestUpdateDialogs::closingAfterFailureHidesBanner()
{
    // Archive and signature are both refused, so the attempt fails whichever of them is asked for
    // first.
    m_server->on("GET", kPath, ScriptedHttpServer::raw(404, "gone"));
    m_server->on("GET", kPath + QStringLiteral(".sig"), ScriptedHttpServer::raw(404, "gone"));
    auto self = makeSelfUpdate();
    Host host(self->downloads());
    host.resize(900, 600);
    host.show();
    auto task = showUpdateDialog(&host, *self, releaseInfo(m_server->baseUrl() + kPath), false);
    UpdateDownloadDialog *dialog = openedDownloadDialog(&host);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->shown() && dialog->shown()->isFailed());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("updateTitle"))->text(), QStringLiteral("下载失败"));

    // Retry starts anew (and fails again).
    const int before = m_server->count("GET", kPath + QStringLiteral(".sig"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("retryButton")), Qt::LeftButton);
    // Exactly one more request shows that the click started one new attempt. It is awaited before
    // the next check because isFailed() could still be true from the first attempt.
    QTRY_COMPARE(m_server->count("GET", kPath + QStringLiteral(".sig")), before + 1);
    QTRY_VERIFY(dialog->shown() && dialog->shown()->isFailed());

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("laterButton")), Qt::LeftButton);
    QTRY_VERIFY(!host.window()->findChild<UpdateDownloadDialog *>());
    // Leaving a failed download clears it from the service, so the banner has nothing left to
    // report. A download sent to the background keeps its progress instead.
    QVERIFY(!self->downloads().activeProgress());
    QVERIFY(!host.banner->isVisible());
}

void TestUpdateDialogs::archiveAlreadyHereNeedsNoRequest()
{
    auto self = makeSelfUpdate();
    // The tests write straight into the service's own folder, which updateSettings() has already
    // created.
    const QString folder = self->downloads().folder();
    const QByteArray archive = "a signed archive";
    const QString path = folder + QStringLiteral("/Tallymere-0.7.0.tar.gz");
    writeFile(path, archive);
    writeFile(path + QStringLiteral(".sig"), m_keys.sign(archive));
    PendingUpdate record;
    record.version = QStringLiteral("0.7.0");
    record.installPath = path;
    record.downloadedAt = 1;
    // The record ties the version to the archive on disk. It is what makes the service take the
    // file for a finished download.
    writeFile(folder + QStringLiteral("/pending-update.json"), QByteArray::fromStdString(record.toJson().dump()));

    QWidget page;
    page.resize(800, 600);
    page.show();
    // The URL is given, but nothing is scripted for it on the server, so the dialog can reach its
    // completed state through the files on disk and not through a transfer.
    auto task = showUpdateDialog(&page, *self, releaseInfo(m_server->baseUrl() + kPath), false);
    UpdateDownloadDialog *dialog = openedDownloadDialog(&page);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->shown() && dialog->shown()->isCompleted());
    // An archive found on disk gets an id made from its version, unlike the "http_1" style used in
    // the tables above.
    QCOMPARE(dialog->shown()->id, QStringLiteral("pending:0.7.0"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("updateTitle"))->text(), QStringLiteral("下载完成"));
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("installButton"))->text(),
             QStringLiteral("立即重启并安装"));
    // Neither the archive nor its signature may be asked for again.
    QCOMPARE(m_server->requests().size(), 0);
    ModalOverlay::of(dialog)->finish();
}

void TestUpdateDialogs::installThatCannotRunShowsMessage()
{
    // The program does not run from a self-contained bundle here: the
    // install gives false and the dialog stays with a message.
    serve(QByteArray(5000, 'c'));
    auto self = makeSelfUpdate();
    QWidget page;
    page.resize(800, 600);
    page.show();
    auto task = showUpdateDialog(&page, *self, releaseInfo(m_server->baseUrl() + kPath), false);
    UpdateDownloadDialog *dialog = openedDownloadDialog(&page);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->shown() && dialog->shown()->isCompleted());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("installButton")), Qt::LeftButton);
    // The install runs asynchronously, so the message is waited for and not read straight after
    // the click.
    QTRY_COMPARE(AppToastHost::of(&page)->current().text, QStringLiteral("安装未完成，请重试"));
    QTRY_VERIFY(!dialog->installing());
    // After the failure the same dialog can be used for another try.
    QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("installButton"))->isEnabled());
    // The downloaded archive is still on record, so trying again needs no new download.
    QVERIFY(self->downloads().checkPendingUpdate());
    ModalOverlay::of(dialog)->finish();
}

void TestUpdateDialogs::startupCheckOpensDialog()
{
    // The answer names neither a minimum version nor a download address. That is why the update is
    // not forced and the notice dialog opens instead of the download dialog.
    m_server->on("GET", QStringLiteral("/app/version"),
                 ScriptedHttpServer::json(200, {{"latest", "0.7.0"}, {"notes", "新版本"}}));
    AppContext context(AppContext::Options{.databaseFolder = m_dir->path(), .updates = updateSettings()});
    TallymereApp app(context);
    app.resize(1024, 768);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    UpdateCard *card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((card = app.findChild<UpdateCard *>(QStringLiteral("updateNoticeDialog"))), 10000);
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("updateTitle"))->text(), QStringLiteral("发现新版本"));
    QCOMPARE(m_server->count("GET", QStringLiteral("/app/version")), 1);
    // The version request must go out without credentials, as the check runs at start-up with
    // nobody signed in.
    QVERIFY(!m_server->requests().first().hasHeader("Authorization"));
    QVERIFY(app.updateBannerLayer()->findChild<UpdateProgressBanner *>());
    // Closes the start-up dialog before the second check is made through the seams.
    ModalOverlay::of(card)->finish();

    // The profile tab's version entry reaches the same check.
    const ProfileSeams::Openers &seams = context.profileSeams();
    QVERIFY(seams.checkForUpdate && seams.showUpdateDialog);
    const std::optional<ProfileSeams::UpdateCheck> check = TestWait::await(seams.checkForUpdate());
    QVERIFY(check);
    QVERIFY(check->hasUpdate);
    QVERIFY(!check->forced);
    QCOMPARE(check->info.latest, QStringLiteral("0.7.0"));
    // The count rises from 1 to 2, so the second check really asks the server and does not reuse
    // the start-up answer.
    QCOMPARE(m_server->count("GET", QStringLiteral("/app/version")), 2);
}

void TestUpdateDialogs::shots()
{
    auto self = makeSelfUpdate();
    // ManualClock can be neither copied nor moved, so it is built in place. The optional lets it
    // end halfway through the test, before the banner pictures, which need real time for their
    // downloads.
    std::optional<ManualClock> manual(std::in_place); // the dialogs' open animations end at once
    for (int width : {600, 1920}) {
        const QString suffix = QStringLiteral("-%1").arg(width);
        const int height = width == 600 ? 900 : 1080;
        // Notice dialogs.
        for (bool forced : {false, true}) {
            QWidget page;
            page.setObjectName(QStringLiteral("shotPage"));
            // The selector names the page, so the background does not spread to the dialog inside
            // it.
            page.setStyleSheet(QStringLiteral("QWidget#shotPage { background: #F5F7FA; }"));
            page.resize(width, height);
            page.show();
            auto task = showUpdateDialog(&page, *self, releaseInfo({}), forced);
            TestWait::settle();
            save(&page, (forced ? QStringLiteral("update-notice-forced") : QStringLiteral("update-notice")) + suffix);
            // The dialog is closed before the page goes out of scope at the end of this turn.
            if (auto *card = page.findChild<UpdateCard *>())
                ModalOverlay::of(card)->finish();
        }
        // The download dialog in each state.
        const QList<std::pair<QString, std::pair<QString, bool>>> states = {
            {QStringLiteral("update-downloading"), {QStringLiteral("downloading"), false}},
            {QStringLiteral("update-failed"), {QStringLiteral("failed"), false}},
            {QStringLiteral("update-completed"), {QStringLiteral("completed"), false}},
            {QStringLiteral("update-installing"), {QStringLiteral("completed"), true}},
        };
        // "what" holds a name for state() and the installing flag; the last entry pairs
        // "completed" with true.
        for (const auto &[name, what] : states) {
            QWidget page;
            page.setObjectName(QStringLiteral("shotPage"));
            page.setStyleSheet(QStringLiteral("QWidget#shotPage { background: #F5F7FA; }"));
            page.resize(width, height);
            page.show();
            auto *card = new UpdateCard(releaseInfo(QStringLiteral("https://h/x")), QStringLiteral("0.6.8"));
            // The card is filled directly from the view logic, without a service or transfer, so a
            // passing state such as installing can be held still for the picture.
            card->apply(UpdateViewLogic::downloadView(state(what.first), what.second, false));
            ModalOverlay *overlay = ModalOverlay::open(&page, card, ModalOverlay::Placement::Dialog);
            TestWait::settle();
            save(&page, name + suffix);
            overlay->finish();
            // Gives the overlay time to finish closing before the page around it is destroyed.
            TestWait::settle();
        }
    }
    // The banner's three states over a page, driven by real downloads.
    manual.reset();
    for (int width : {600, 1920}) {
        const QString suffix = QStringLiteral("-%1").arg(width);
        auto banners = makeSelfUpdate();
        Host host(banners->downloads());
        host.resize(width, 500);
        host.show();
        ScriptedHttpServer::Reply stalled;
        // Stopping after 150,000 of 400,000 bytes holds the transfer at no more than 37 percent,
        // so the picture does not race against the end of the download.
        stalled.stallAfter = 150'000;
        serve(QByteArray(400'000, 'd'), stalled);
        banners->downloads().startDownload(QUrl(m_server->baseUrl() + kPath), QStringLiteral("0.7.0"), 400'000);
        // The text is checked first: a percent sign in the banner means there is active progress,
        // which the second half then reads.
        QTRY_VERIFY(host.banner->view().text.contains(QStringLiteral("%")) && banners->downloads().activeProgress()->percent > 0);
        TestWait::settle();
        save(&host, QStringLiteral("update-banner-downloading") + suffix);
        m_server.reset(); // the stalled transfer fails
        QTRY_VERIFY_WITH_TIMEOUT(host.banner->view().text == QStringLiteral("更新包下载失败"), 15000);
        save(&host, QStringLiteral("update-banner-failed") + suffix);
        // The new server may have another address and knows no paths yet, so the archive is served
        // again and the URL is built anew. The key pair is unchanged, so the new signature still
        // fits the settings.
        m_server = std::make_unique<ScriptedHttpServer>();
        serve(QByteArray(4000, 'e'));
        banners->downloads().startDownload(QUrl(m_server->baseUrl() + kPath), QStringLiteral("0.7.0"), {});
        QTRY_VERIFY(host.banner->view().showInstall);
        TestWait::settle();
        save(&host, QStringLiteral("update-banner-completed") + suffix);
    }
}

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestUpdateDialogs)
#include "tst_update_dialogs.moc"
