// The update download against a scripted loopback server: streaming to the
// update folder, progress records, failures that leave nothing behind, the
// pending record and what may ever be deleted.

#include "scripted_http_server.h"
#include "test_wait.h"
#include "update_fixture.h"

#include "services/download_service.h"
#include "services/self_update.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;
using namespace UpdateFixture;

namespace {

// Shared by the scripted server and the requested addresses, so both must change together. The
// signature is served under the same path with ".sig" added.
const QString kPath = QStringLiteral("/releases/Tallymere-0.7.0.tar.gz");

// Makes a repeatable body whose pattern starts 7, 138, 18 and repeats after 251 bytes. That period
// does not divide usual block sizes, so a block lost, doubled or misplaced shows up when files are
// compared. The product i * 131 fits an int up to roughly 16 million bytes, well above the largest
// size used here.
QByteArray payload(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

} // namespace

// Qt Test runs init() before every test row, so each row starts with an empty update folder and a
// new key pair. A typical test scripts the server with serve(), builds a service on the folder
// with makeService(), starts a download and lets runToEnd() turn the event loop until the last
// record. It then compares the progress records with the files left on disk. Tests of the pending
// record alone need no server and write the files themselves.
class TestDownloadService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void downloadsStatusAccepted_data();
    void downloadsStatusAccepted();
    void noContentLengthWithSizeZero();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void stalledTransferFails();
    void sameNameTwiceStartsFromZero();
    void oneDownloadAtATime();
    void withoutKeyDownloadsUnverified();
    void archiveNameAndSignatureAddress_data();
    void archiveNameAndSignatureAddress();
    void invalidPendingRecords_data();
    void invalidPendingRecords();
    void pendingForVersionNeedsNonEmptyArchive();
    void startupClearsStaleRecords_data();
    void startupClearsStaleRecords();
    void recordNamingOutsideFileLeavesItAlone();

private:
    // Without a key the service can download but not verify. The default stall limit is long
    // enough not to disturb ordinary tests; the stall test passes a much shorter one.
    std::unique_ptr<DownloadService> makeService(std::optional<QByteArray> key,
                                                 std::chrono::milliseconds stall = 10s);
    // Runs until the download of `id` completes or fails; the records of
    // that id in order.
    QList<DownloadProgress> runToEnd(DownloadService &service, const QString &id);
    void serve(ScriptedHttpServer &server, const QByteArray &body, ScriptedHttpServer::Reply reply = {});
    void writeRecord(const QString &version, const QString &path);

    // Parent of the update folder. Tests also place files beside that folder in it, so those are
    // removed with the temporary directory too.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    // Signs what the server offers, while its public half goes to the service. A signature made
    // before the next init() no longer matches.
    KeyPair m_keys;
};

void TestDownloadService::init()
{
    // Assigning the new directory destroys the previous one, and its contents with it, so nothing
    // carries over from an earlier row.
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->filePath(QStringLiteral("tallymere-updates"));
    QVERIFY(QDir().mkpath(m_folder));
    m_keys = KeyPair::generate();
}

std::unique_ptr<DownloadService> TestDownloadService::makeService(std::optional<QByteArray> key,
                                                                  std::chrono::milliseconds stall)
{
    DownloadService::Options options;
    options.folder = m_folder;
    options.publicKey = std::move(key);
    options.stallLimit = stall;
    return std::make_unique<DownloadService>(options, nullptr);
}

// Collects records by signal and returns once one of them is no longer downloading, which covers
// both completion and failure. Call it right after startDownload(), because records sent before
// the connection is made are not collected.
QList<DownloadProgress> TestDownloadService::runToEnd(DownloadService &service, const QString &id)
{
    QList<DownloadProgress> seen;
    bool done = false;
    // Ends the connection when this function returns. It is declared after the list and the flag,
    // so it is destroyed before them and the lambda cannot be called with dangling references.
    QObject context;
    QObject::connect(&service, &DownloadService::progress, &context, [&](const DownloadProgress &p) {
        if (p.id != id)
            return;
        seen.append(p);
        done = !p.isDownloading();
    });
    // A download may already have ended before the connection was made. No further record would
    // then arrive and the wait would run to its limit, so the stored final record is returned
    // instead.
    if (const auto current = service.getProgress(id); current && !current->isDownloading())
        return {*current};
    // On failure the macro executes a plain return, which does not compile in a function returning
    // a list, hence the lambda. After a timeout the failure is recorded and the list is returned
    // as far as it got.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 20000); }();
    return seen;
}

// Takes the reply by value and overwrites only its body and content type, so a status, delay or
// stall chosen by the caller stays in effect.
void TestDownloadService::serve(ScriptedHttpServer &server, const QByteArray &body,
                                ScriptedHttpServer::Reply reply)
{
    reply.body = body;
    reply.contentType = "application/gzip";
    server.on("GET", kPath, reply);
    // The signature covers exactly the body being served, so archive and signature match until a
    // test replaces one of the two answers.
    server.on("GET", kPath + QStringLiteral(".sig"),
              ScriptedHttpServer::raw(200, m_keys.sign(body), "application/octet-stream"));
}

// Writes the record file directly, bypassing the service, so that a test can name any version and
// any path, including ones a download would not produce.
void TestDownloadService::writeRecord(const QString &version, const QString &path)
{
    PendingUpdate record;
    record.version = version;
    record.installPath = path;
    record.downloadedAt = 1765790000000;
    writeFile(m_folder + QStringLiteral("/pending-update.json"),
              QByteArray::fromStdString(record.toJson().dump()));
}

void TestDownloadService::downloadsStatusAccepted_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("200") << 200;
    // A 206 answer carrying the whole body has to end just like a 200.
    QTest::newRow("206 partial content") << 206;
}

void TestDownloadService::downloadsStatusAccepted()
{
    QFETCH(int, status);
    ScriptedHttpServer server;
    // Large enough to arrive in many blocks, otherwise the limit on the number of records below
    // would prove little.
    const QByteArray body = payload(3'500'000);
    ScriptedHttpServer::Reply reply;
    reply.status = status;
    serve(server, body, reply);
    auto service = makeService(m_keys.publicKey);

    const QString id = service->startDownload(QUrl(server.baseUrl() + kPath), QStringLiteral("0.7.0"),
                                              body.size());
    QVERIFY(id.startsWith(QLatin1String("http_")));
    QCOMPARE(service->activeVersion().value_or(QString()), QStringLiteral("0.7.0"));
    const QList<DownloadProgress> seen = runToEnd(*service, id);

    QVERIFY(!seen.isEmpty());
    const DownloadProgress last = seen.last();
    QVERIFY(last.status == DownloadStatus::completed);
    QCOMPARE(last.percent, 100);
    QCOMPARE(last.received, qint64(body.size()));
    QCOMPARE(last.total.value_or(-1), qint64(body.size()));
    // One record per whole percent at most, never per block, and rising.
    QVERIFY2(seen.size() <= 102, qPrintable(QString::number(seen.size())));
    // The last record is left out because the completion record may repeat a percentage already
    // reported. With 50 records, indexes 1 to 48 are compared with their predecessors.
    for (int i = 1; i < seen.size() - 1; ++i) {
        QVERIFY(seen[i].percent > seen[i - 1].percent);
        QCOMPARE(seen[i].total.value_or(-1), qint64(body.size()));
    }
    // The finished download can still be looked up, both as the active one and by its id.
    QVERIFY(service->activeProgress()->status == DownloadStatus::completed);
    QVERIFY(service->getProgress(id)->status == DownloadStatus::completed);

    const QString archive = m_folder + QStringLiteral("/Tallymere-0.7.0.tar.gz");
    QCOMPARE(readFile(archive), body);
    const std::optional<PendingUpdate> record = service->checkPendingUpdate();
    QVERIFY(record);
    QCOMPARE(record->version, QStringLiteral("0.7.0"));
    QCOMPARE(record->platform, QStringLiteral("Linux"));
    QCOMPARE(record->installPath, archive);
    QVERIFY(record->downloadedAt > 0);
    QVERIFY(service->checkPendingUpdateForVersion(QStringLiteral("0.7.0")));
    QVERIFY(!service->checkPendingUpdateForVersion(QStringLiteral("0.7.1")));
    // Asks for more than the check by version above: the archive must also carry a valid
    // signature.
    QVERIFY(TestWait::await(service->readyUpdateFor(QStringLiteral("0.7.0"))));
}

void TestDownloadService::noContentLengthWithSizeZero()
{
    ScriptedHttpServer server;
    const QByteArray body = payload(2'500'000);
    ScriptedHttpServer::Reply reply;
    reply.sendContentLength = false;
    serve(server, body, reply);
    auto service = makeService(m_keys.publicKey);

    // With a size of 0 and no Content-Length there is no total to divide by, so the percentage
    // stays at 0 until completion sets it to 100. The 2,500,000 bytes exceed two MiB (2,097,152),
    // which leaves room for records along the way.
    const QString id = service->startDownload(QUrl(server.baseUrl() + kPath), QStringLiteral("0.7.0"), 0);
    const QList<DownloadProgress> seen = runToEnd(*service, id);
    QVERIFY(seen.last().status == DownloadStatus::completed);
    QCOMPARE(seen.last().percent, 100);
    QVERIFY(seen.size() >= 2); // the size moves on (per MiB) while the percent cannot
    for (int i = 0; i < seen.size() - 1; ++i)
        QCOMPARE(seen[i].percent, 0);
    QCOMPARE(readFile(m_folder + QStringLiteral("/Tallymere-0.7.0.tar.gz")), body);
}

void TestDownloadService::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("archive 404") << "archive404";
    QTest::newRow("archive 500") << "archive500";
    QTest::newRow("no signature") << "sig404";
    QTest::newRow("signature of other bytes") << "badsig";
    QTest::newRow("signature too long") << "longsig";
    QTest::newRow("larger than announced") << "oversize";
    QTest::newRow("larger than its content length") << "lyinglength";
    QTest::newRow("insecure address") << "insecure";
}

void TestDownloadService::failuresLeaveNothing()
{
    QFETCH(QString, fault);
    ScriptedHttpServer server;
    const QByteArray body = payload(300'000);
    // Every row starts from a valid archive and signature, then spoils one thing, so the failure
    // can be put down to that one fault.
    serve(server, body);
    // Optional, because a caller may not know the size. The failed record must give back this same
    // value, present or not.
    std::optional<qint64> announced = body.size();
    QString base = server.baseUrl();
    if (fault == QLatin1String("archive404"))
        server.on("GET", kPath, ScriptedHttpServer::raw(404, "missing"));
    else if (fault == QLatin1String("archive500"))
        server.on("GET", kPath, ScriptedHttpServer::raw(500, "boom"));
    else if (fault == QLatin1String("sig404"))
        server.on("GET", kPath + QStringLiteral(".sig"), ScriptedHttpServer::raw(404, "missing"));
    else if (fault == QLatin1String("badsig"))
        server.on("GET", kPath + QStringLiteral(".sig"), ScriptedHttpServer::raw(200, m_keys.sign("other")));
    else if (fault == QLatin1String("longsig"))
        server.on("GET", kPath + QStringLiteral(".sig"),
                  ScriptedHttpServer::raw(200, m_keys.sign(body) + "x"));
    else if (fault == QLatin1String("oversize"))
        announced = 1000;
    else if (fault == QLatin1String("lyinglength")) {
        // The automatic header is switched off and a false one of 1000 is sent with a 300,000 byte
        // body. No size is announced in this row, so the announced size cannot be what exposes the
        // mismatch.
        ScriptedHttpServer::Reply reply;
        reply.sendContentLength = false;
        reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Length", "1000"));
        serve(server, body, reply);
        announced = std::nullopt;
    } else if (fault == QLatin1String("insecure"))
        base = QStringLiteral("http://example.invalid");

    auto service = makeService(m_keys.publicKey);
    const QString id = service->startDownload(QUrl(base + kPath), QStringLiteral("0.7.0"), announced);
    const QList<DownloadProgress> seen = runToEnd(*service, id);
    const DownloadProgress last = seen.last();
    QVERIFY(last.status == DownloadStatus::failed);
    // A failed record starts over at zero even when bytes had already arrived, while the total
    // keeps what the caller announced.
    QCOMPARE(last.percent, 0);
    QCOMPARE(last.received, qint64(0));
    QCOMPARE(last.total, announced);
    QVERIFY(!service->checkPendingUpdate());
    QVERIFY(!service->isDownloading());
    // Neither archive nor signature (nor any partial file) stays.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestDownloadService::stalledTransferFails()
{
    ScriptedHttpServer server;
    const QByteArray body = payload(100'000);
    ScriptedHttpServer::Reply reply;
    // The server stops after 5000 of 100,000 bytes. The limit of 400 ms is far below the 20
    // seconds runToEnd() waits, so it is the service that ends the transfer and not the test's own
    // timeout.
    reply.stallAfter = 5000;
    serve(server, body, reply);
    auto service = makeService(m_keys.publicKey, 400ms);
    const QString id = service->startDownload(QUrl(server.baseUrl() + kPath), QStringLiteral("0.7.0"),
                                              body.size());
    const QList<DownloadProgress> seen = runToEnd(*service, id);
    QVERIFY(seen.last().status == DownloadStatus::failed);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList());
}

void TestDownloadService::sameNameTwiceStartsFromZero()
{
    ScriptedHttpServer server;
    auto service = makeService(m_keys.publicKey);
    const QByteArray first = payload(200'000);
    serve(server, first);
    runToEnd(*service, service->startDownload(QUrl(server.baseUrl() + kPath), QStringLiteral("0.7.0"), {}));
    const QString archive = m_folder + QStringLiteral("/Tallymere-0.7.0.tar.gz");
    QCOMPARE(readFile(archive), first);

    // A shorter body later: the earlier bytes must not survive behind it.
    const QByteArray second = QByteArray(1000, 'z');
    // Serving again also replaces the signature, since the one for the first body would not match
    // the second.
    serve(server, second);
    const QString id = service->startDownload(QUrl(server.baseUrl() + kPath), QStringLiteral("0.7.0"), {});
    QVERIFY(runToEnd(*service, id).last().status == DownloadStatus::completed);
    QCOMPARE(readFile(archive), second);
    // Two requests show that the second download did go to the server and was not answered from
    // the archive already on disk.
    QCOMPARE(server.count("GET", kPath), 2);
}

void TestDownloadService::oneDownloadAtATime()
{
    ScriptedHttpServer server;
    const QByteArray body = payload(50'000);
    ScriptedHttpServer::Reply reply;
    // Holds the answer back so that the first download is still running when the second one is
    // requested.
    reply.delayMs = 300;
    serve(server, body, reply);
    auto service = makeService(m_keys.publicKey);
    const QString id = service->startDownload(QUrl(server.baseUrl() + kPath), QStringLiteral("0.7.0"), {});
    QVERIFY(service->isDownloading());
    // The second call starts nothing: it returns the id of the running download, and its version
    // 0.7.1 is dropped. The single request and the record for 0.7.0 below confirm this.
    QCOMPARE(service->startDownload(QUrl(server.baseUrl() + kPath), QStringLiteral("0.7.1"), {}), id);
    QVERIFY(runToEnd(*service, id).last().status == DownloadStatus::completed);
    QCOMPARE(server.count("GET", kPath), 1);
    QCOMPARE(service->checkPendingUpdate()->version, QStringLiteral("0.7.0"));
}

void TestDownloadService::withoutKeyDownloadsUnverified()
{
    ScriptedHttpServer server;
    const QByteArray body = payload(10'000);
    serve(server, body);
    // Whatever the signature says: without a key nothing is checked here,
    // and nothing will be installed either.
    server.on("GET", kPath + QStringLiteral(".sig"), ScriptedHttpServer::raw(200, QByteArray(64, 'x')));
    auto service = makeService(std::nullopt);
    QVERIFY(!service->canVerify());
    const QString id = service->startDownload(QUrl(server.baseUrl() + kPath), QStringLiteral("0.7.0"), {});
    QVERIFY(runToEnd(*service, id).last().status == DownloadStatus::completed);
    // The record is written although nothing was verified, so its presence alone does not mean
    // that the update can be installed.
    QVERIFY(service->checkPendingUpdate());
    QVERIFY(!TestWait::await(service->installPendingUpdateAndRestart()));
}

void TestDownloadService::archiveNameAndSignatureAddress_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "0.7.0" << "Tallymere-0.7.0.tar.gz";
    QTest::newRow("build metadata") << "0.7.0+5" << "Tallymere-0.7.0+5.tar.gz";
    // Each slash becomes an underscore while the dots stay. With no separator left, the result is
    // a single file name and cannot lead out of the folder.
    QTest::newRow("traversal") << "../../etc/x" << "Tallymere-.._.._etc_x.tar.gz";
    QTest::newRow("empty") << "" << "Tallymere-unknown.tar.gz";
    // Outer spaces are trimmed first, then the slash and the inner space each become an
    // underscore, which gives 1_2_3.
    QTest::newRow("spaces and slashes") << " 1/2 3 " << "Tallymere-1_2_3.tar.gz";
}

void TestDownloadService::archiveNameAndSignatureAddress()
{
    QFETCH(QString, version);
    QFETCH(QString, name);
    QCOMPARE(DownloadService::archiveNameFor(version), name);
    // The suffix belongs to the path, so it goes before the query. The query is kept, the fragment
    // is dropped, and in the second address the encoded space must not be encoded again.
    QCOMPARE(DownloadService::signatureUrlFor(QUrl(QStringLiteral("https://h/a/T.tar.gz?token=1#x"))),
             QUrl(QStringLiteral("https://h/a/T.tar.gz.sig?token=1")));
    QCOMPARE(DownloadService::signatureUrlFor(QUrl(QStringLiteral("https://h/a%20b/T.tar.gz"))),
             QUrl(QStringLiteral("https://h/a%20b/T.tar.gz.sig")));
}

// Each object row breaks one field and leaves the others valid, so no check can hide behind
// another. The time must be a JSON integer: both "1" as text and 1.5 are refused.
void TestDownloadService::invalidPendingRecords_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not json") << QByteArray("{version");
    QTest::newRow("a list") << QByteArray(R"([1])");
    QTest::newRow("missing version")
        << QByteArray(R"({"platform":"Linux","installPath":"/x","downloadedAt":1})");
    QTest::newRow("missing downloadedAt")
        << QByteArray(R"({"version":"0.7.0","platform":"Linux","installPath":"/x"})");
    QTest::newRow("downloadedAt as text")
        << QByteArray(R"({"version":"0.7.0","platform":"Linux","installPath":"/x","downloadedAt":"1"})");
    QTest::newRow("downloadedAt a real")
        << QByteArray(R"({"version":"0.7.0","platform":"Linux","installPath":"/x","downloadedAt":1.5})");
    QTest::newRow("version a number")
        << QByteArray(R"({"version":7,"platform":"Linux","installPath":"/x","downloadedAt":1})");
    QTest::newRow("installPath null")
        << QByteArray(R"({"version":"0.7.0","platform":"Linux","installPath":null,"downloadedAt":1})");
}

void TestDownloadService::invalidPendingRecords()
{
    QFETCH(QByteArray, content);
    writeFile(m_folder + QStringLiteral("/pending-update.json"), content);
    auto service = makeService(m_keys.publicKey);
    // Must come before the call that logs. Qt Test also fails the row if the message never
    // appears, so this checks that the bad record is reported and not silently skipped.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("DownloadService checkPendingUpdate error: .*"));
    QVERIFY(!service->checkPendingUpdate());
}

void TestDownloadService::pendingForVersionNeedsNonEmptyArchive()
{
    const QString archive = m_folder + QStringLiteral("/Tallymere-0.7.0.tar.gz");
    // An empty archive with a valid record: the record itself is accepted, but the check by
    // version is not satisfied until the file has content.
    writeFile(archive, QByteArray());
    writeRecord(QStringLiteral("0.7.0"), archive);
    auto service = makeService(m_keys.publicKey);
    QVERIFY(service->checkPendingUpdate());
    QVERIFY(!service->checkPendingUpdateForVersion(QStringLiteral("0.7.0")));
    writeFile(archive, "bytes");
    QVERIFY(service->checkPendingUpdateForVersion(QStringLiteral("0.7.0")));
    // Present but not signed by the key: not ready, and cleared.
    QVERIFY(!TestWait::await(service->readyUpdateFor(QStringLiteral("0.7.0"))));
    // Asking for readiness has side effects: when verification fails, both the archive and its
    // record are removed.
    QVERIFY(!QFile::exists(archive));
    QVERIFY(!service->checkPendingUpdate());
}

void TestDownloadService::startupClearsStaleRecords_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("same as running") << "0.6.8" << true;
    // Build metadata does not count in the comparison, so 0.6.8+5 is taken as the running 0.6.8
    // and cleared.
    QTest::newRow("same with build metadata") << "0.6.8+5" << true;
    QTest::newRow("older") << "0.6.7" << true;
    QTest::newRow("newer stays") << "0.6.9" << false;
}

void TestDownloadService::startupClearsStaleRecords()
{
    QFETCH(QString, version);
    QFETCH(bool, cleared);
    // Uses the service's own naming, so the file lies exactly where a real download of that
    // version would have put it.
    const QString archive = m_folder + QLatin1Char('/') + DownloadService::archiveNameFor(version);
    writeFile(archive, "archive");
    // Not a real signature. The newer version still stays, so the startup cleanup decides by
    // version and does not verify.
    writeFile(archive + QStringLiteral(".sig"), QByteArray(64, 's'));
    writeRecord(version, archive);

    UpdateSettings settings;
    settings.updateFolder = m_folder;
    // This path is never created, so the updater finds no installed bundle there.
    settings.bundleRoot = m_dir->filePath(QStringLiteral("no-bundle"));
    settings.runningVersion = QStringLiteral("0.6.8");
    SelfUpdate self(settings);
    TestWait::await(self.cleanupPendingUpdate());
    // Negated so that true means gone. Archive, signature and record must share one fate: all
    // removed or all kept.
    QCOMPARE(!QFile::exists(archive), cleared);
    QCOMPARE(!QFile::exists(archive + QStringLiteral(".sig")), cleared);
    QCOMPARE(!self.downloads().checkPendingUpdate().has_value(), cleared);
}

void TestDownloadService::recordNamingOutsideFileLeavesItAlone()
{
    // Lies beside the update folder, inside the same temporary directory.
    const QString outside = m_dir->filePath(QStringLiteral("precious.txt"));
    writeFile(outside, "keep me");
    auto service = makeService(m_keys.publicKey);

    // Named directly.
    writeRecord(QStringLiteral("0.7.0"), outside);
    // The version matches and the file has content, so only its place outside the folder can be
    // the reason for refusal.
    QVERIFY(!service->checkPendingUpdateForVersion(QStringLiteral("0.7.0")));
    // Removes the record but not the file it names, as the next two checks show.
    service->clearPendingUpdate();
    QCOMPARE(readFile(outside), QByteArray("keep me"));
    QVERIFY(!service->checkPendingUpdate());

    // Through "..".
    writeRecord(QStringLiteral("0.7.0"), m_folder + QStringLiteral("/../precious.txt"));
    // This path begins with the folder's own path, so comparing prefixes as text would accept it.
    // Only the resolved path shows that it leads outside.
    service->clearPendingUpdate();
    QCOMPARE(readFile(outside), QByteArray("keep me"));

    // Through a link inside the folder: neither the link's target nor the
    // link is touched.
    const QString link = m_folder + QStringLiteral("/Tallymere-0.7.0.tar.gz");
    // The link has the name an archive of this version would have and lies in the right folder;
    // only following it reveals the outside target.
    QVERIFY(QFile::link(outside, link));
    writeRecord(QStringLiteral("0.7.0"), link);
    QVERIFY(!service->checkPendingUpdateForVersion(QStringLiteral("0.7.0")));
    QVERIFY(!TestWait::await(service->performPendingUpdate()));
    service->clearPendingUpdate();
    QCOMPARE(readFile(outside), QByteArray("keep me"));
    // QFile::exists() would follow the link to its target, so the link itself is checked here.
    QVERIFY(QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(TestDownloadService)
#include "tst_download_service.moc"
