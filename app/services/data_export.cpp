/*
 * Exports a user's data into a folder as contacts, transactions, a task calendar and a copy of the
 * database. run() checks its preconditions, then hands one job to LocalDatabase, which reads and
 * writes everything inside a single transaction so that the four files agree with each other. The
 * first three come from the cached rows, while the copy holds the whole database, not just this
 * user's part. Helpers report problems as text, which run() turns into a Failure once the job has
 * ended.
 */
#include "services/data_export.h"

#include "services/local_database.h"
#include "services/local_database_sqlite.h"
#include "services/local_database_store.h"
#include "utils/icalendar_writer.h"
#include "utils/transaction_csv.h"
#include "utils/vcard_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

namespace DataExport {

namespace {

// Lets a write error leave the job as a value, so the transaction ends in the normal way and the
// exception is raised only in run().
struct Written {
    Summary summary;
    QString error; // empty when everything was written
};

QString writeFile(const QDir &dir, const char *name, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed export
    // leaves an earlier file of that name as it was.
    QSaveFile file(dir.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("无法写入 %1：%2").arg(file.fileName(), file.errorString());
    // A short write skips commit(), and the temporary file is then discarded along with `file`.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("无法写入 %1：%2").arg(file.fileName(), file.errorString());
    return {};
}

// The whole database through the backup API into `target` (first under a
// temporary name).
QString backupDatabase(sqlite3 *source, const QString &target)
{
    const QString partial = target + QStringLiteral(".part");
    // A leftover from an interrupted export would otherwise be opened as an existing database.
    QFile::remove(partial);
    sqlite3 *copy = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(partial).constData(), &copy,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString error;
    if (rc == SQLITE_OK) {
        sqlite3_backup *backup = sqlite3_backup_init(copy, "main", source, "main");
        if (!backup) {
            error = QString::fromUtf8(sqlite3_errmsg(copy));
        } else {
            // -1 copies all remaining pages in one step, so success is SQLITE_DONE and not
            // SQLITE_OK. The finish call must follow in either case, because it releases the
            // backup object.
            rc = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                error = QString::fromUtf8(sqlite3_errstr(rc));
            else if (finished != SQLITE_OK)
                error = QString::fromUtf8(sqlite3_errstr(finished));
        }
    } else {
        // A failed open usually still yields a handle with the precise message. It is null only
        // when SQLite could not allocate one, and then the code's general text is used.
        error = QString::fromUtf8(copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc));
    }
    // The copy is a single file: it needs no WAL of its own.
    if (error.isEmpty() && sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errmsg(copy));
    // Needed even after a failed open, and harmless for a null handle. It comes before the rename
    // so that the file is no longer in use when it moves.
    sqlite3_close_v2(copy);
    if (error.isEmpty()) {
        // QFile::rename() does not overwrite, so the earlier export has to go first. This happens
        // only once the new copy is complete.
        QFile::remove(target);
        if (!QFile::rename(partial, target))
            error = QStringLiteral("无法移动到 %1").arg(target);
    }
    if (!error.isEmpty()) {
        QFile::remove(partial);
        return QStringLiteral("无法复制数据库到 %1：%2").arg(target, error);
    }
    return {};
}

} // namespace

QCoro::Task<Summary> run(LocalDatabase &database, QString userId, QString folder, QDateTime now)
{
    if (userId.isEmpty())
        throw Failure(QStringLiteral("没有已登录的用户：请先登录后再导出"));
    const QString source = database.filePath();
    // Checked before the folder is created, so a refused export leaves no empty folder behind.
    if (!QFileInfo::exists(source))
        throw Failure(QStringLiteral("本机还没有数据（找不到 %1）").arg(source));
    const QDir dir(folder);
    if (!QDir().mkpath(dir.absolutePath()))
        throw Failure(QStringLiteral("无法创建导出文件夹 %1").arg(dir.absolutePath()));

    // Captures copies, so the job does not rely on this coroutine's variables while it runs.
    auto work = [userId, dir, now](LocalStore &store) -> Written {
        Written out;
        SqliteConnection &connection = store.connection();
        // One read snapshot for every file and the copy.
        connection.exec("BEGIN");
        try {
            // SQLite's plain BEGIN takes no snapshot by itself: the first read after it does, and
            // the later reads and the backup then see that same state.
            const std::vector<Json> persons = store.cachedPersons(userId);
            const std::vector<Json> transactions = store.cachedTransactions(userId);
            const std::vector<Json> tasks = store.cachedTasks(userId);
            const std::vector<Json> accounts = store.cachedAccounts(userId);
            const std::vector<Json> categories = store.cachedTransactionCategories();
            out.summary = {int(persons.size()), int(transactions.size()), int(tasks.size())};
            // Each step runs only if the one before succeeded. After a failure the files already
            // written stay in the folder, and the error names the one that failed.
            out.error = writeFile(dir, kPersonsFile, VCardWriter::cards(persons));
            if (out.error.isEmpty())
                out.error = writeFile(dir, kTransactionsFile, TransactionCsv::write(transactions, accounts, categories));
            if (out.error.isEmpty())
                out.error = writeFile(dir, kTasksFile, ICalendarWriter::calendar(tasks, now));
            if (out.error.isEmpty())
                out.error = backupDatabase(connection.handle(), dir.filePath(QString::fromLatin1(kDatabaseFile)));
        } catch (...) {
            // Ends the transaction before passing the exception on, since the connection outlives
            // this job and a later BEGIN would fail inside an open one.
            connection.exec("ROLLBACK");
            throw;
        }
        connection.exec("COMMIT");
        return out;
    };
    auto exporting = database.run(std::move(work));
    const Written written = co_await std::move(exporting);
    // The summary is returned only when all four files were written. Its counts are the rows read,
    // for example {12, 340, 5} for persons, transactions and tasks.
    if (!written.error.isEmpty())
        throw Failure(written.error);
    co_return written.summary;
}

} // namespace DataExport
