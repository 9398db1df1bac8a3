/*
 * Exercises the ways an entry reaches ErrorLog: Qt log messages, direct capture calls, exceptions
 * caught by guardedNotify and failures of detached coroutines. The log is shared by the whole
 * process, so it is emptied before each test and the entry counts start from zero. The hook is
 * installed once, before any test emits a warning. The clock is pinned for the whole run so that
 * timestamps can be compared as exact text.
 */
#include "services/fire_and_forget.h"
#include "utils/clock.h"
#include "utils/error_log.h"

#include "test_wait.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QTest>

#include <stdexcept>

namespace {
// Suspends on a timer first, so the exception is thrown from the event loop after startDetached()
// has returned and no caller is left to catch it.
QCoro::Task<void> failLater()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    throw std::runtime_error("boom in background");
}
} // namespace

class TstErrorLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The 120 ms make the ".120" in the expected stamps.
        Clock::setNowForTesting(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120), Qt::LocalTime));
        ErrorLog::hook();
        ErrorLog::hook(); // a second call does nothing
    }
    void init() { ErrorLog::clearForTesting(); }
    void cleanupTestCase() { Clock::setNowForTesting(std::nullopt); }

    // Two of the three warnings must be dropped, so the text decides and not just the message
    // level.
    void toolkitWarningsAreRecordedNoiseIsNot()
    {
        QVERIFY(ErrorLog::isHooked());
        qWarning("QWidget::setLayout: Attempting to set QLayout on a widget which already has a layout");
        qWarning("RenderBox was not laid out: Row");
        qWarning("This plugin does not support propagateSizeHints()");
        qDebug("just a debug line");
        const QStringList logs = ErrorLog::logs();
        QCOMPARE(logs.size(), 1);
        const QStringList lines = logs.first().split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("[2024-03-05T14:07:09.120] QtWarningMsg: QWidget::setLayout: "
                                                "Attempting to set QLayout on a widget which already has a layout"));
        QCOMPARE(lines.value(1), QStringLiteral("--- context ---"));
        QCOMPARE(lines.value(3), QStringLiteral("--- library ---"));
        // Qt's category name for a plain qWarning().
        QCOMPARE(lines.value(4), QStringLiteral("default"));
        QCOMPARE(lines.value(5), QStringLiteral("--- stack (top 40) ---"));
        QVERIFY(logs.first().endsWith('\n'));
    }

    void categoryNamesTheLibrary()
    {
        QLoggingCategory cat("qt.widgets.test");
        qCCritical(cat) << "painter not active";
        const QStringList logs = ErrorLog::logs();
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs.first().contains("QtCriticalMsg: painter not active"));
        QVERIFY(logs.first().contains("--- library ---\nqt.widgets.test\n"));
    }

    void captureFormatsContextAndStack()
    {
        QString stack;
        // Each frame is followed by two blank lines. Only non-blank lines may count towards the
        // limit of 40: #0 to #39 remain, whereas 40 raw lines would end at #13.
        for (int i = 0; i < 50; ++i)
            stack += QStringLiteral("#%1 frame\n\n   \n").arg(i);
        ErrorLog::capture({"QtWarningMsg", "x", QString(), "lib", stack});
        const QString entry = ErrorLog::logs().value(0);
        QVERIFY(entry.contains("--- context ---\n(no context)\n"));
        QVERIFY(entry.contains("#39 frame\n"));
        QVERIFY(!entry.contains("#40 frame"));
        QVERIFY(!entry.contains("\n\n"));
    }

    void captureAsyncEntry()
    {
        // The blank line and the final newline go, but the indentation of " b" stays. Without a
        // stack, as in the second capture, the entry ends after its title line.
        ErrorLog::captureAsync(QStringLiteral("loadToken failed"), QStringLiteral("a\n\n b\n"));
        QCOMPARE(ErrorLog::logs(), QStringList{"[2024-03-05T14:07:09.120] async: loadToken failed\na\n b"});
        ErrorLog::clearForTesting();
        ErrorLog::captureAsync(std::make_exception_ptr(std::runtime_error("bad token")));
        QCOMPARE(ErrorLog::logs(), QStringList{"[2024-03-05T14:07:09.120] async: std::runtime_error: bad token\n"});
    }

    // guardedNotify() passes on the callable's result and turns an exception into false plus one
    // log entry. The second call succeeds and must leave the count at 1.
    void uncaughtExceptionsAreSwallowedAndLogged()
    {
        bool ran = false;
        const bool handled = ErrorLog::guardedNotify([&]() -> bool {
            ran = true;
            throw std::logic_error("slot exploded");
        });
        QVERIFY(ran);
        QVERIFY(!handled);
        QCOMPARE(ErrorLog::logs(), QStringList{"[platform] std::logic_error: slot exploded\n"});
        QVERIFY(ErrorLog::guardedNotify([] { return true; }));
        QCOMPARE(ErrorLog::logs().size(), 1);
    }

    void detachedTaskFailureIsLogged()
    {
        startDetached(failLater(), "test job");
        // Runs the event loop while waiting, which the timer in failLater() needs in order to
        // fire.
        QTRY_COMPARE(ErrorLog::logs().size(), 1);
        QCOMPARE(ErrorLog::logs().first(),
                 QStringLiteral("[platform] std::runtime_error: boom in background\n(in test job)"));
    }

    // Entries 0 to kMaxEntries + 4 are captured, five too many, so 0 to 4 are dropped and 5 comes
    // first. The newline in the pattern keeps "5" from matching "50".
    void keepsTheNewestEntries()
    {
        for (int i = 0; i < ErrorLog::kMaxEntries + 5; ++i)
            ErrorLog::captureAsync(QString::number(i));
        const QStringList logs = ErrorLog::logs();
        QCOMPARE(logs.size(), ErrorLog::kMaxEntries);
        QVERIFY(logs.first().contains("async: 5\n"));
        QVERIFY(logs.last().contains(QStringLiteral("async: %1\n").arg(ErrorLog::kMaxEntries + 4)));
    }
};

QTEST_GUILESS_MAIN(TstErrorLog)
#include "tst_error_log.moc"
