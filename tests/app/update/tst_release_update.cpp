// The release tooling end to end: a key pair made now with openssl, a bundle
// folder packed and signed by scripts/release-update, its version.json entry
// read by the program, and the archive installed into a temporary bundle
// with the script's public key (the new program starts and leaves a marker).

#include "test_wait.h"
#include "update_fixture.h"

#include "models/update_info.h"
#include "services/update_installer.h"
#include "services/update_signature.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace UpdateFixture;

namespace {

// The outcome of one child process. The code stays at -1 unless the process ended normally within
// the limit, so a comparison with 0 also fails for a program that never started.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends, for at most 60 seconds. A failed start or a timeout returns the
// default Run with both outputs empty, and a child that is still running is killed when the
// QProcess goes out of scope.
Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(60000))
        return result;
    // exitCode() means something only after a normal exit, so a crash is reported as -1.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString script()
{
    // The macro has to expand to a string literal, because it is joined with the path at compile
    // time.
    return QStringLiteral(TALLYMERE_SOURCE_DIR "/scripts/release-update");
}

} // namespace

// Qt Test runs initTestCase first, and the other slots rely on the key and bundle it leaves under
// m_dir. If it fails, they are not run. The installing test must leave m_bundle as it was, because
// the refusal rows use it afterwards.
class TestReleaseUpdate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void packsSignsAndInstalls();
    void refusesBadInput_data();
    void refusesBadInput();

private:
    // Holds everything the tests write, apart from the script's own working files, and is deleted
    // with the test object.
    QTemporaryDir m_dir;
    QString m_key;
    QString m_bundle;
    QString m_marker;
};

void TestReleaseUpdate::initTestCase()
{
    // QFAIL returns from this function at once, so no key is attempted without openssl.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QFAIL("openssl is missing (scripts/setup installs it)");
    m_key = m_dir.filePath(QStringLiteral("release-key.pem"));
    const Run made = run(QStringLiteral("openssl"),
                         {"genpkey", "-algorithm", "ed25519", "-out", m_key});
    QCOMPARE(made.code, 0);
    m_marker = m_dir.filePath(QStringLiteral("marker"));
    m_bundle = m_dir.filePath(QStringLiteral("release-bundle"));
    // The packed program is a small shell script, so that starting it has a visible effect: it
    // writes "started" to the marker file. The marker path is absolute and lies outside the
    // bundle, so it stays the same wherever the bundle is installed.
    writeFile(m_bundle + QStringLiteral("/bin/Tallymere"),
              "#!/bin/sh\necho started > '" + m_marker.toUtf8() + "'\n");
    // The script turns down a bundle whose bin/Tallymere is not executable, so the mode has to be
    // set before packing.
    QFile::setPermissions(m_bundle + QStringLiteral("/bin/Tallymere"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                              | QFile::ExeOther);
    writeFile(m_bundle + QStringLiteral("/lib/libApp.so"), "new library");
}

// One long chain in which each step uses the result of the one before: pack and sign, read the
// printed entry, export the public key, verify, install, start. The notes hold a line break,
// quotes and non-ASCII text, which come back unchanged only if the script escapes them properly
// for JSON.
void TestReleaseUpdate::packsSignsAndInstalls()
{
    const QString out = m_dir.filePath(QStringLiteral("out"));
    const Run packed = run(QStringLiteral("bash"),
                           {script(), "--bundle", m_bundle, "--version", "0.7.0", "--key", m_key,
                            "--url", "https://downloads.example.com/Tallymere-0.7.0.tar.gz", "--out", out,
                            "--notes", "修复若干问题\n\"引号\"", "--min", "0.6.0"});
    QVERIFY2(packed.code == 0, packed.err.constData());
    const QString archive = out + QStringLiteral("/Tallymere-0.7.0.tar.gz");
    QVERIFY(QFileInfo(archive).size() > 0);
    // An Ed25519 signature is 64 bytes, so this size means the file holds it raw; hex text would
    // take 128.
    QCOMPARE(QFileInfo(archive + QStringLiteral(".sig")).size(), qint64(64));

    // The printed entry is what tallymere-server serves as version.json.
    const auto entry = nlohmann::ordered_json::parse(packed.out.toStdString(), nullptr, false);
    // Parsing was told not to throw, so bad text gives a discarded value that is not an object.
    // This also requires standard output to carry the entry and nothing else.
    QVERIFY2(entry.is_object(), packed.out.constData());
    const UpdateInfo info = UpdateInfo::fromJson(entry);
    QCOMPARE(info.latest, QStringLiteral("0.7.0"));
    QCOMPARE(info.min, QStringLiteral("0.6.0"));
    QCOMPARE(info.notes, QStringLiteral("修复若干问题\n\"引号\""));
    QCOMPARE(info.urlFor().value_or(QString()),
             QStringLiteral("https://downloads.example.com/Tallymere-0.7.0.tar.gz"));
    QCOMPARE(info.sizeFor().value_or(-1), QFileInfo(archive).size());
    QVERIFY(info.hasUpdate(QStringLiteral("0.6.8")));

    // The public key the build would be configured with.
    const Run pub = run(QStringLiteral("bash"), {script(), "--public-key", m_key});
    QCOMPARE(pub.code, 0);
    const std::optional<QByteArray> key = UpdateSignature::parsePublicKey(QString::fromLatin1(pub.out));
    // Has to pass before the key is dereferenced below.
    QVERIFY(key);
    QString problem;
    QVERIFY2(UpdateSignature::verifyFile(archive, archive + QStringLiteral(".sig"), *key, &problem),
             qPrintable(problem));

    // Installed over a 0.6.8 bundle, and started.
    const QString installed = m_dir.filePath(QStringLiteral("apps/Tallymere"));
    // The old bundle has a different program and no lib/libApp.so, so finding that library later
    // shows that it came from the archive.
    writeFile(installed + QStringLiteral("/tallymere-bundle.json"), R"({"version":"0.6.8"})");
    writeFile(installed + QStringLiteral("/bin/Tallymere"), "old");
    UpdateInstaller::Options options;
    options.publicKey = key;
    options.bundleRoot = installed;
    options.runningVersion = QStringLiteral("0.6.8");
    // Does nothing, so an exit requested by the installer cannot end the test process.
    options.exit = [](int) {};
    UpdateInstaller installer(options);
    const auto result = TestWait::await(installer.install(archive, archive + QStringLiteral(".sig"),
                                                          QStringLiteral("0.7.0")));
    QVERIFY2(result.ok, qPrintable(result.problem));
    QCOMPARE(UpdateInstaller::manifestVersion(installed).value_or(QString()), QStringLiteral("0.7.0"));
    QCOMPARE(readFile(installed + QStringLiteral("/lib/libApp.so")), QByteArray("new library"));
    // An empty result means the start reported no problem.
    QCOMPARE(installer.startInstalled(), std::nullopt);
    // The started program runs on its own, so the marker is polled for up to 10 seconds. Trimming
    // removes the newline that echo adds.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_marker).trimmed(), QByteArray("started"), 10000);
    // The bundle folder given to the script was not changed.
    QVERIFY(!QFile::exists(m_bundle + QStringLiteral("/tallymere-bundle.json")));
}

// Each row breaks one thing and names a piece of the expected error text. BUNDLE and KEY are
// placeholders that refusesBadInput replaces with the real paths.
void TestReleaseUpdate::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString url = QStringLiteral("https://h/T.tar.gz");
    QTest::newRow("no key file") << QStringList{"--bundle", "BUNDLE", "--version", "0.7.0", "--key",
                                                "/nonexistent.pem", "--url", url}
                                 << "cannot read the key file";
    QTest::newRow("not a version") << QStringList{"--bundle", "BUNDLE", "--version", "0.7;rm", "--key",
                                                  "KEY", "--url", url}
                                   << "not a version";
    // The folder exists but holds no program, so the refusal has to come from looking inside it.
    QTest::newRow("no program") << QStringList{"--bundle", "/tmp", "--version", "0.7.0", "--key", "KEY",
                                               "--url", url}
                                << "has no executable bin/Tallymere";
    QTest::newRow("missing url") << QStringList{"--bundle", "BUNDLE", "--version", "0.7.0", "--key", "KEY"}
                                 << "are required";
}

void TestReleaseUpdate::refusesBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Matching is case-sensitive, so the options --bundle and --key are left alone.
    arguments.replaceInStrings(QStringLiteral("BUNDLE"), m_bundle);
    arguments.replaceInStrings(QStringLiteral("KEY"), m_key);
    arguments.prepend(script());
    const Run refused = run(QStringLiteral("bash"), arguments);
    QVERIFY(refused.code != 0);
    // A script that never ran would also have a code other than 0, but its error output would be
    // empty and fail here.
    QVERIFY2(refused.err.contains(message.toUtf8()), refused.err.constData());
    // Standard output is where the version.json entry goes, so a refused run must not leave even
    // part of one there.
    QVERIFY(refused.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestReleaseUpdate)
#include "tst_release_update.moc"
