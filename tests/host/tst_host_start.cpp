// The real host executable in a bundle folder of its own (bin/Tallymere,
// lib/libApp.so), started offscreen with stand-ins for the app library.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The defaults describe a failed run: exit code -1 and CrashExit stay in place unless start() sees
// the process finish, so a host that hung cannot pass a test that checks for a normal exit.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Copies the host into <dir>/bin and `library` (if any) to <dir>/lib/libApp.so.
bool makeBundle(const QTemporaryDir &dir, const QString &library)
{
    // The folder must exist first, because QFile::copy() does not create missing parent folders.
    if (!QDir().mkpath(dir.filePath(QStringLiteral("bin"))))
        return false;
    const QString exe = dir.filePath(QStringLiteral("bin/Tallymere"));
    if (!QFile::copy(QStringLiteral(HOST_EXECUTABLE), exe))
        return false;
    // This replaces the whole permission set of the copy, so the owner can execute it whatever
    // mode came with the source file.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With no library the lib folder is not created either, which is the layout the "missing" row
    // needs.
    if (library.isEmpty())
        return true;
    // QFile::copy() refuses to overwrite, so a bundle has to be made in a fresh folder; every test
    // here passes a new QTemporaryDir.
    return QDir().mkpath(dir.filePath(QStringLiteral("lib")))
            && QFile::copy(library, dir.filePath(QStringLiteral("lib/libApp.so")));
}

// Runs the bundled host to its end, blocking for up to 30 seconds, and returns what it printed and
// how it exited. The bundle must already have been made in `dir`.
Run start(const QTemporaryDir &dir)
{
    QProcess process;
    // An explicit environment replaces the inherited one entirely, so it starts from the current
    // variables and overrides just a few.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The host's plug-ins must not touch the user's folders.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(env);
    process.start(dir.filePath(QStringLiteral("bin/Tallymere")), {});
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        // After kill() a second wait lets the process really end before the QProcess is destroyed
        // at return.
        process.waitForFinished();
        run.err = QStringLiteral("timed out");
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    // QProcess buffers both channels while it waits, so the output can still be read after the
    // exit.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestHostStart : public QObject {
    Q_OBJECT

private slots:
    void loadsTheAppAndQuitsWithTheWindow()
    {
        QTemporaryDir dir;
        QVERIFY(makeBundle(dir, QStringLiteral(HOST_TEST_APP_OK)));
        const Run run = start(dir);
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("content 1024x768")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral(
                         "plugins audio_output_config,connectivity,device_info,file_picker,file_selector,contacts,"
                         "local_notifications,timezone,audio_player,preferences,sqlite,url_launcher")),
                 qPrintable(run.out));
    }

    void exceptionInAnEventHandlerReachesTheApp()
    {
        QTemporaryDir dir;
        QVERIFY(makeBundle(dir, QStringLiteral(HOST_TEST_APP_THROW)));
        const Run run = start(dir);
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("caught boom in a handler")), qPrintable(run.out));
        // The program went on after the failed event: the next one closed it.
        QVERIFY2(run.out.contains(QStringLiteral("content 1024x768")), qPrintable(run.out));
    }

    // Each row names a library and a part of the message expected on stderr. The last two rows use
    // real libraries, so they load and fail at a later stage than the first two.
    void badAppLibraryEndsWithAMessage_data()
    {
        QTest::addColumn<QString>("library"); // "" = none, "garbage" = not a library
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "" << "The app library is missing";
        QTest::newRow("not a library") << "garbage" << "The app library could not be loaded";
        QTest::newRow("no entry point") << HOST_TEST_APP_NOENTRY << "has no entry point tallymere_app_main";
        QTest::newRow("entry fails") << HOST_TEST_APP_FAIL << "failed to start (code 3)";
    }

    void badAppLibraryEndsWithAMessage()
    {
        QFETCH(QString, library);
        QFETCH(QString, message);
        QTemporaryDir dir;
        if (library == QLatin1String("garbage")) {
            // The scratch folder is deleted at the end of this block. That is early enough,
            // because makeBundle() has copied the junk file into the bundle by then.
            QTemporaryDir scratch;
            const QString junk = scratch.filePath(QStringLiteral("junk.so"));
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not an ELF file\n");
            f.close();
            QVERIFY(makeBundle(dir, junk));
        } else {
            QVERIFY(makeBundle(dir, library));
        }
        const Run run = start(dir);
        // The exit status is checked before the code, since a crash or a timeout would also leave
        // a code other than 0.
        QCOMPARE(run.status, QProcess::NormalExit);
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestHostStart)
#include "tst_host_start.moc"
