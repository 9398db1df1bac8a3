// Installing a signed release archive into a temporary bundle: the swap, the
// start of the new program and the exit; and every archive that must be
// refused leaves the bundle byte-identical with nothing left beside it.

#include "test_wait.h"
#include "update_fixture.h"

#include "services/download_service.h"
#include "services/update_installer.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace UpdateFixture;

namespace {

// Everything under a folder: path -> kind, mode and content (or link target).
using Snapshot = QMap<QString, QString>;

// Two equal snapshots mean the same paths, kinds, modes, contents and link targets. Times are not
// recorded, so a bundle that was moved away and back still compares equal.
Snapshot snapshot(const QString &folder)
{
    Snapshot result;
    // Hidden entries must be listed because the previous bundle is kept under a name starting with
    // a dot, and System adds special files such as pipes. Links to folders are listed but not
    // entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString key = QDir(folder).relativeFilePath(path);
        const QString mode = QString::number(int(info.permissions()), 16);
        // Links come first because isDir() looks through a link at its target; a link to a folder
        // would otherwise be recorded as a folder.
        if (info.isSymLink())
            result.insert(key, QStringLiteral("link ") + info.symLinkTarget());
        else if (info.isDir())
            result.insert(key, QStringLiteral("dir ") + mode);
        else
            result.insert(key, QStringLiteral("file ") + mode + QLatin1Char(' ')
                                   + QString::fromLatin1(readFile(path).toHex()));
    }
    return result;
}

// Gives, for example, {"version":"0.7.0"}. The version is pasted in without escaping, so it must
// not contain quotes or backslashes.
QByteArray manifest(const QString &version)
{
    return QByteArray(R"({"version":")") + version.toUtf8() + QByteArray(R"("})");
}

} // namespace

class TestUpdateInstaller : public QObject {
    Q_OBJECT

private slots:
    void init();
    void signedArchiveSwapsStartsAndExits();
    void refusedArchivesLeaveBundleUntouched_data();
    void refusedArchivesLeaveBundleUntouched();
    void failingSwapRollsBack();
    void failedStartPutsPreviousBundleBack();
    void onlySelfContainedBundleIsReplaced();
    void withoutKeyNothingIsInstalled();
    void unwritableBundleIsRefused();
    void pendingUpdateInstallsAndRestarts();

private:
    // Leaves renaming and process starting at the installer's defaults. Tests that need one of
    // them to fail replace it in their own copy.
    UpdateInstaller::Options options();
    QList<Entry> goodEntries(const QString &version = QStringLiteral("0.7.0"));
    // Writes the archive and its signature into the temporary folder.
    QString writeArchive(const QByteArray &archive, const QByteArray &signature);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_apps;      // the bundle's parent
    QString m_bundle;    // <apps>/Tallymere
    // Written by the script inside the new bundle once it runs, which proves that the program was
    // really started.
    QString m_marker;
    KeyPair m_keys;
    // Exit codes the installer asked for, recorded instead of ending the test process.
    QList<int> m_exits;
    // Programs passed to the replaced process starter, in the order of the calls.
    QStringList m_started;
};

// Builds the installed bundle, version 0.6.8, from scratch for each test and data row, with a
// manifest, a runnable program and one library to be replaced.
void TestUpdateInstaller::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_apps = m_dir->filePath(QStringLiteral("apps"));
    m_bundle = m_apps + QStringLiteral("/Tallymere");
    m_marker = m_dir->filePath(QStringLiteral("marker"));
    writeFile(m_bundle + QStringLiteral("/tallymere-bundle.json"), manifest(QStringLiteral("0.6.8")));
    writeFile(m_bundle + QStringLiteral("/bin/Tallymere"), "#!/bin/sh\nexit 0\n");
    // The mode is part of the snapshot, so a rollback has to bring back these exact permission
    // bits as well as the content.
    QFile::setPermissions(m_bundle + QStringLiteral("/bin/Tallymere"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(m_bundle + QStringLiteral("/lib/libApp.so"), "old library");
    m_keys = KeyPair::generate();
    m_exits.clear();
    m_started.clear();
}

UpdateInstaller::Options TestUpdateInstaller::options()
{
    UpdateInstaller::Options options;
    options.publicKey = m_keys.publicKey;
    options.bundleRoot = m_bundle;
    options.runningVersion = QStringLiteral("0.6.8");
    options.exit = [this](int code) { m_exits.append(code); };
    // Both limits are kept low so that small archives can exceed them: 50 entries and 1,048,576
    // bytes.
    options.limits.maxEntries = 50;
    options.limits.maxBytes = 1 << 20;
    return options;
}

// A valid release with files, folders and both kinds of link. The order matters: the tests remove
// the manifest at index 1 and the program at index 3, and the hard link has to follow the file it
// refers to.
QList<Entry> TestUpdateInstaller::goodEntries(const QString &version)
{
    // "$0" is the path the script was started by, so the marker tells which copy of the program
    // ran.
    const QByteArray script = "#!/bin/sh\necho \"$0\" > '" + m_marker.toUtf8() + "'\n";
    return {Entry::dir(QStringLiteral("./")),
            Entry::file(QStringLiteral("./tallymere-bundle.json"), manifest(version)),
            Entry::dir(QStringLiteral("./bin/")),
            Entry::file(QStringLiteral("./bin/Tallymere"), script, 0755),
            Entry::dir(QStringLiteral("./lib/")),
            Entry::file(QStringLiteral("./lib/libApp.so"), "new library"),
            Entry::symlink(QStringLiteral("./lib/libApp.so.1"), QStringLiteral("libApp.so")),
            Entry::hardlink(QStringLiteral("./lib/copy.so"), QStringLiteral("./lib/libApp.so"))};
}

// The downloads folder lies beside "apps" and not inside it, so the archive never appears in a
// snapshot of m_apps.
QString TestUpdateInstaller::writeArchive(const QByteArray &archive, const QByteArray &signature)
{
    const QString path = m_dir->filePath(QStringLiteral("downloads/Tallymere-0.7.0.tar.gz"));
    writeFile(path, archive);
    writeFile(path + QStringLiteral(".sig"), signature);
    return path;
}

void TestUpdateInstaller::signedArchiveSwapsStartsAndExits()
{
    const QByteArray archive = makeTarGz(goodEntries());
    const QString path = writeArchive(archive, m_keys.sign(archive));
    UpdateInstaller installer(options()); // the real process starter

    // install() checks, unpacks and swaps. Starting the new program and quitting are separate
    // calls, made further down.
    const auto result = TestWait::await(installer.install(path, path + QStringLiteral(".sig"),
                                                          QStringLiteral("0.7.0")));
    QVERIFY2(result.ok, qPrintable(result.problem));
    QCOMPARE(UpdateInstaller::manifestVersion(m_bundle).value_or(QString()), QStringLiteral("0.7.0"));
    QCOMPARE(readFile(m_bundle + QStringLiteral("/lib/libApp.so")), QByteArray("new library"));
    QCOMPARE(readFile(m_bundle + QStringLiteral("/lib/copy.so")), QByteArray("new library"));
    // The archive stores the bare name "libApp.so"; symLinkTarget() gives it as an absolute path,
    // which shows that the link now points into the final bundle.
    QCOMPARE(QFileInfo(m_bundle + QStringLiteral("/lib/libApp.so.1")).symLinkTarget(),
             m_bundle + QStringLiteral("/lib/libApp.so"));
    QVERIFY(QFileInfo(m_bundle + QStringLiteral("/bin/Tallymere")).isExecutable());
    // The unpacked folder becomes the bundle by a rename and keeps its mode. Had it stayed private
    // to its owner, other users could no longer read the program.
    QCOMPARE(QFileInfo(m_bundle).permissions() & QFile::ReadOther, QFile::ReadOther);
    // The old bundle is kept beside it until the next start.
    const QString previous = m_apps + QStringLiteral("/.Tallymere.previous");
    QCOMPARE(UpdateInstaller::manifestVersion(previous).value_or(QString()), QStringLiteral("0.6.8"));

    // An empty result means the start worked; otherwise it carries the error text.
    QCOMPARE(installer.startInstalled(), std::nullopt);
    // The shell creates the marker before echo writes to it, so its existence alone is not enough.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marker) && !readFile(m_marker).isEmpty(), 10000);
    // The path is the one in the final bundle and not in a staging folder. trimmed() takes off the
    // newline added by echo.
    QCOMPARE(readFile(m_marker).trimmed(), (m_bundle + QStringLiteral("/bin/Tallymere")).toUtf8());
    installer.quit();
    QCOMPARE(m_exits, QList<int>{0});

    // The next start removes the previous bundle.
    TestWait::await(installer.removeLeftovers());
    QVERIFY(!QFileInfo::exists(previous));
    // Hidden names are listed too, so a forgotten staging folder would show up here.
    QCOMPARE(QDir(m_apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Tallymere")});
}

// A few cells, such as "../x", are used directly as the entry's name; the others are keys for the
// branches in the test.
void TestUpdateInstaller::refusedArchivesLeaveBundleUntouched_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("flipped byte") << "flip";
    QTest::newRow("wrong key") << "wrongkey";
    QTest::newRow("no signature file") << "nosig";
    QTest::newRow("dot-dot entry") << "../x";
    QTest::newRow("dot-dot inside a name") << "bin/../../x";
    QTest::newRow("absolute entry") << "/abs";
    QTest::newRow("symlink out") << "symlink-out";
    QTest::newRow("symlink absolute") << "symlink-abs";
    QTest::newRow("hardlink out") << "hardlink-out";
    QTest::newRow("hardlink absolute") << "hardlink-abs";
    QTest::newRow("device") << "device";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("setuid") << "setuid";
    QTest::newRow("oversize") << "oversize";
    QTest::newRow("too many entries") << "entries";
    QTest::newRow("older manifest") << "older";
    QTest::newRow("manifest not the announced version") << "mismatch";
    QTest::newRow("no manifest") << "nomanifest";
    QTest::newRow("no program") << "noprogram";
    QTest::newRow("not an archive") << "garbage";
}

void TestUpdateInstaller::refusedArchivesLeaveBundleUntouched()
{
    QFETCH(QString, fault);
    QList<Entry> entries = goodEntries();
    QString announced = QStringLiteral("0.7.0");
    // Even the absolute name lies within the temporary folder, so a file written by mistake is
    // removed with it.
    const QString absolute = m_dir->filePath(QStringLiteral("abs-written"));
    // The target of the outward links. Seen from lib/ in the bundle, three steps up lead through
    // Tallymere and apps to the temporary folder, where this file is.
    const QString outside = m_dir->filePath(QStringLiteral("outside.txt"));
    writeFile(outside, "outside");

    if (fault == QLatin1String("../x") || fault == QLatin1String("bin/../../x"))
        entries.append(Entry::file(fault, "escaped"));
    else if (fault == QLatin1String("/abs"))
        entries.append(Entry::file(absolute, "escaped"));
    else if (fault == QLatin1String("symlink-out"))
        entries.append(Entry::symlink(QStringLiteral("lib/evil"), QStringLiteral("../../../outside.txt")));
    else if (fault == QLatin1String("symlink-abs"))
        entries.append(Entry::symlink(QStringLiteral("lib/evil"), outside));
    else if (fault == QLatin1String("hardlink-out"))
        entries.append(Entry::hardlink(QStringLiteral("lib/evil"), QStringLiteral("../outside.txt")));
    else if (fault == QLatin1String("hardlink-abs"))
        entries.append(Entry::hardlink(QStringLiteral("lib/evil"), outside));
    else if (fault == QLatin1String("device"))
        entries.append({QStringLiteral("dev/null"), Entry::CharDevice, {}, {}, 0666});
    else if (fault == QLatin1String("fifo"))
        entries.append({QStringLiteral("lib/pipe"), Entry::Fifo, {}, {}, 0644});
    else if (fault == QLatin1String("setuid"))
        entries.append(Entry::file(QStringLiteral("bin/helper"), "x", 04755));
    else if (fault == QLatin1String("oversize"))
        entries.append(Entry::file(QStringLiteral("lib/big"), QByteArray((1 << 20) + 1, 'b')));
    else if (fault == QLatin1String("entries")) {
        // The 8 good entries and these 50 make 58, which is above the limit of 50, while the bytes
        // stay far below theirs.
        for (int i = 0; i < 50; ++i)
            entries.append(Entry::file(QStringLiteral("lib/f%1").arg(i), "f"));
    } else if (fault == QLatin1String("older")) {
        // Manifest and announced version agree, so the refusal can come only from 0.6.7 being
        // older than the running 0.6.8.
        entries = goodEntries(QStringLiteral("0.6.7"));
        announced = QStringLiteral("0.6.7");
    } else if (fault == QLatin1String("mismatch")) {
        // 0.6.9 is newer than the running version, so what is left to refuse is its difference
        // from the announced 0.7.0.
        entries = goodEntries(QStringLiteral("0.6.9"));
    } else if (fault == QLatin1String("nomanifest")) {
        // Index 1 is the manifest in goodEntries().
        entries.removeAt(1);
    } else if (fault == QLatin1String("noprogram")) {
        // Index 3 is the program; its folder "bin" stays in the archive.
        entries.removeAt(3);
    }

    QByteArray archive = fault == QLatin1String("garbage") ? QByteArray(4096, 'g') : makeTarGz(entries);
    // Signed before the byte is flipped, so the signature fits the unchanged archive. The faulty
    // entries are signed properly, which lets those archives get past the signature check to the
    // one under test.
    QByteArray signature = m_keys.sign(archive);
    if (fault == QLatin1String("flip"))
        archive[archive.size() / 2] = char(archive[archive.size() / 2] ^ 0x01);
    // The signature is well formed and matches the archive, but belongs to a key pair the
    // installer was not given.
    if (fault == QLatin1String("wrongkey"))
        signature = KeyPair::generate().sign(archive);
    const QString path = writeArchive(archive, signature);
    if (fault == QLatin1String("nosig"))
        QFile::remove(path + QStringLiteral(".sig"));

    const Snapshot before = snapshot(m_apps);
    UpdateInstaller::Options opts = options();
    // Records the call instead of running anything, so the end of the test can show that no
    // program was started.
    opts.startProcess = [this](const QString &program, QString *) {
        m_started.append(program);
        return true;
    };
    UpdateInstaller installer(opts);
    const auto result = TestWait::await(installer.install(path, path + QStringLiteral(".sig"), announced));
    QVERIFY(!result.ok);
    QVERIFY(!result.problem.isEmpty());
    // Byte-identical bundle, nothing beside it (no staging left), nothing
    // written outside.
    QCOMPARE(snapshot(m_apps), before);
    QVERIFY(!QFileInfo::exists(absolute));
    // From a folder inside apps, "../x" would land in apps and change the snapshot. This looks one
    // level further up.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("x"))));
    // Shows that nothing was written through one of the links into the file outside.
    QCOMPARE(readFile(outside), QByteArray("outside"));
    // With no successful install behind it, startInstalled() must give an error and leave the
    // process starter alone.
    QVERIFY(installer.startInstalled().has_value());
    QVERIFY(m_started.isEmpty());
}

void TestUpdateInstaller::failingSwapRollsBack()
{
    const QByteArray archive = makeTarGz(goodEntries());
    const QString path = writeArchive(archive, m_keys.sign(archive));
    const Snapshot before = snapshot(m_apps);
    UpdateInstaller::Options opts = options();
    int renames = 0;
    opts.rename = [&renames](const QString &from, const QString &to) {
        // The second rename (staging -> bundle) fails.
        if (++renames == 2)
            return false;
        // The other renames are carried out for real, so the rollback is tested on the actual
        // folders.
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    UpdateInstaller installer(opts);
    const auto result = TestWait::await(installer.install(path, path + QStringLiteral(".sig"),
                                                          QStringLiteral("0.7.0")));
    QVERIFY(!result.ok);
    QCOMPARE(renames, 3); // aside, in (failed), back
    // The old bundle is back under its name and the unpacked new one is gone as well.
    QCOMPARE(snapshot(m_apps), before);
}

void TestUpdateInstaller::failedStartPutsPreviousBundleBack()
{
    const QByteArray archive = makeTarGz(goodEntries());
    const QString path = writeArchive(archive, m_keys.sign(archive));
    const Snapshot before = snapshot(m_apps);
    UpdateInstaller::Options opts = options();
    opts.startProcess = [](const QString &, QString *error) {
        *error = QStringLiteral("exec format error");
        return false;
    };
    UpdateInstaller installer(opts);
    // The swap itself succeeds here; what fails is the start that follows, so startInstalled() has
    // to undo a finished install.
    QVERIFY(TestWait::await(installer.install(path, path + QStringLiteral(".sig"), QStringLiteral("0.7.0"))).ok);
    QCOMPARE(installer.startInstalled().value_or(QString()), QStringLiteral("exec format error"));
    QCOMPARE(snapshot(m_apps), before);
    // The running program must stay alive when its successor could not be started.
    QVERIFY(m_exits.isEmpty());
}

void TestUpdateInstaller::onlySelfContainedBundleIsReplaced()
{
    // The manifest marks a folder as a self-contained bundle. Without it the target might be any
    // folder, so the installer must not replace it, however well the archive is signed.
    QFile::remove(m_bundle + QStringLiteral("/tallymere-bundle.json"));
    const QByteArray archive = makeTarGz(goodEntries());
    const QString path = writeArchive(archive, m_keys.sign(archive));
    const Snapshot before = snapshot(m_apps);
    UpdateInstaller installer(options());
    // Has to come before the call that logs. Qt Test also fails the test if the message never
    // arrives, so this checks the reason for the refusal too.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(".*not a self-contained bundle.*"));
    QVERIFY(!TestWait::await(installer.install(path, path + QStringLiteral(".sig"), QStringLiteral("0.7.0"))).ok);
    QCOMPARE(snapshot(m_apps), before);
}

void TestUpdateInstaller::withoutKeyNothingIsInstalled()
{
    const QByteArray archive = makeTarGz(goodEntries());
    const QString path = writeArchive(archive, m_keys.sign(archive));
    const Snapshot before = snapshot(m_apps);
    UpdateInstaller::Options opts = options();
    // The archive and its signature are in order; the missing public key alone must stop the
    // install.
    opts.publicKey.reset();
    UpdateInstaller installer(opts);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(".*no update signing key.*"));
    QVERIFY(!TestWait::await(installer.install(path, path + QStringLiteral(".sig"), QStringLiteral("0.7.0"))).ok);
    QCOMPARE(snapshot(m_apps), before);
}

void TestUpdateInstaller::unwritableBundleIsRefused()
{
    if (::geteuid() == 0)
        QSKIP("permissions do not bind the superuser");
    const QByteArray archive = makeTarGz(goodEntries());
    const QString path = writeArchive(archive, m_keys.sign(archive));
    // Moving the bundle aside needs write permission on its parent folder, which is taken away
    // here while the bundle itself stays as it was.
    QFile::setPermissions(m_apps, QFile::ReadOwner | QFile::ExeOwner);
    const Snapshot before = snapshot(m_apps);
    UpdateInstaller installer(options());
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(".*cannot be written.*"));
    const bool ok = TestWait::await(installer.install(path, path + QStringLiteral(".sig"), QStringLiteral("0.7.0"))).ok;
    // Restored before any check, because a failing QVERIFY returns at once and would leave a
    // folder that the temporary directory cannot clear. That is why the result is kept in a
    // variable first.
    QFile::setPermissions(m_apps, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!ok);
    QCOMPARE(snapshot(m_apps), before);
}

// Takes the whole way through DownloadService, from a record on disk to the restart: the first
// attempt fails at the start of the program, and the second uses the same record.
void TestUpdateInstaller::pendingUpdateInstallsAndRestarts()
{
    const QString folder = m_dir->filePath(QStringLiteral("updates"));
    QDir().mkpath(folder);
    const QByteArray archive = makeTarGz(goodEntries());
    const QString path = folder + QStringLiteral("/Tallymere-0.7.0.tar.gz");
    writeFile(path, archive);
    writeFile(path + QStringLiteral(".sig"), m_keys.sign(archive));
    PendingUpdate record;
    record.version = QStringLiteral("0.7.0");
    record.installPath = path;
    record.downloadedAt = 1;
    writeFile(folder + QStringLiteral("/pending-update.json"), QByteArray::fromStdString(record.toJson().dump()));

    // The first start fails: "安装失败" with the reason, the record stays.
    UpdateInstaller::Options opts = options();
    // Captured by reference, so setting it to true later changes the behaviour of the installer
    // already built.
    bool startWorks = false;
    opts.startProcess = [&](const QString &program, QString *error) {
        m_started.append(program);
        if (!startWorks)
            *error = QStringLiteral("no such program");
        return startWorks;
    };
    UpdateInstaller installer(opts);
    // The service gets a pointer to the installer, which is declared first and therefore outlives
    // it.
    DownloadService service({folder, m_keys.publicKey}, &installer);
    const Snapshot before = snapshot(m_apps);
    bool threw = false;
    // A failed start reaches the caller as an exception carrying the starter's text. The flag
    // becomes true only if that text matches.
    try {
        TestWait::await(service.installPendingUpdateAndRestart());
    } catch (const std::runtime_error &error) {
        threw = QString::fromUtf8(error.what()) == QLatin1String("no such program");
    }
    QVERIFY(threw);
    QCOMPARE(snapshot(m_apps), before);
    // The record survives the failure, so the second attempt below needs no download.
    QVERIFY(service.checkPendingUpdate());
    QVERIFY(m_exits.isEmpty());

    startWorks = true;
    QVERIFY(TestWait::await(service.installPendingUpdateAndRestart()));
    QCOMPARE(m_started.last(), m_bundle + QStringLiteral("/bin/Tallymere"));
    // One exit for two attempts: the failed one did not quit.
    QCOMPARE(m_exits, QList<int>{0});
    QCOMPARE(UpdateInstaller::manifestVersion(m_bundle).value_or(QString()), QStringLiteral("0.7.0"));
    // After success the record, the archive and its signature are all removed, so the same update
    // is not offered again.
    QVERIFY(!service.checkPendingUpdate());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + QStringLiteral(".sig")));
}

// No widgets are used, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestUpdateInstaller)
#include "tst_update_installer.moc"
