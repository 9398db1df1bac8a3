// The export of one user's records: each file is read back with an
// independent reader (the contacts parser for vCard, Python's csv module,
// the icalendar package), the database copy is opened and checked, and the
// program's --export is run as a user would.

#include "services/data_export.h"
#include "services/local_database.h"
#include "utils/export_text.h"
#include "utils/transaction_csv.h"

#include "plugins/linux_preferences_store.h"
#include "plugins/vcard_parser.h"

#include "test_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Seeds a local database with rows of two users, exports user u1 once in initTestCase, and lets
// the read-back tests inspect the resulting folder and summary. Those tests only read the shared
// output, so each can rely on the same files. The failure cases and the command-line run build
// their own folders and databases, reusing the same rows through fill(). This fixed time is passed
// to the export in place of the clock, which makes the time stamp in the task file predictable.
const QDateTime kNow(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC);

// Only p1 and p2 belong in u1's export: p3 is soft-deleted and p4 is another user's. The company
// and notes of p1 carry commas, semicolons, a line break and a backslash, the characters vCard
// text must escape. Its tags are a JSON array stored as a string.
std::vector<Json> persons()
{
    return {
        Json{{"id", "p1"}, {"user_id", "u1"}, {"name", "王小明"}, {"company", "星河科技, 北京; 分部"},
             {"title", "产品经理"}, {"phone", "13800138000"}, {"email", "xm@example.com"},
             {"notes", "第一行\n第二行：逗号, 分号; 反斜杠 \\ 结束"}, {"tags", "[\"同事\",\"大学\"]"},
             {"updated_at", "2026-12-01T02:03:04.000000Z"}, {"is_active", 1}},
        // A name long enough to be folded in the middle of its characters.
        Json{{"id", "p2"}, {"user_id", "u1"}, {"name", "欧阳娜娜欧阳娜娜欧阳娜娜欧阳娜娜欧阳娜娜欧阳娜娜欧阳娜娜欧阳娜娜"},
             {"is_active", 1}},
        Json{{"id", "p3"}, {"user_id", "u1"}, {"name", "已删除"}, {"is_active", 0}},
        Json{{"id", "p4"}, {"user_id", "u2"}, {"name", "别人的联系人"}, {"is_active", 1}},
    };
}

// The comma in the second name forces the CSV writer to quote that cell.
std::vector<Json> accounts()
{
    return {Json{{"id", "a1"}, {"user_id", "u1"}, {"name", "招商银行"}, {"is_active", 1}},
            Json{{"id", "a2"}, {"user_id", "u1"}, {"name", "现金, 钱包"}, {"is_active", 1}}};
}

// c2 is a child of c1, so a transaction filed under c2 should show both names.
std::vector<Json> categories()
{
    return {Json{{"id", "c1"}, {"user_id", "u1"}, {"name", "餐饮"}, {"direction", "expense"}, {"is_active", 1}},
            Json{{"id", "c2"}, {"user_id", "u1"}, {"parent_id", "c1"}, {"name", "午餐"}, {"direction", "expense"},
                 {"is_active", 1}}};
}

// t1 to t3 are exported, one for each direction. t4 is soft-deleted and t5 belongs to u2. The
// descriptions hold quotes, a comma and a line break, and the amounts of t2 and t3 have three
// decimals, so they need rounding.
std::vector<Json> transactions()
{
    return {
        Json{{"id", "t1"}, {"user_id", "u1"}, {"direction", "expense"}, {"type", "daily"}, {"amount", 12.5},
             {"date", "2026-12-10"}, {"account_id", "a1"}, {"category_id", "c2"}, {"description", "午饭 \"加蛋\", 两份"},
             {"is_active", 1}},
        Json{{"id", "t2"}, {"user_id", "u1"}, {"direction", "income"}, {"type", "business"}, {"amount", 2.675},
             {"date", "2026-12-11"}, {"account_id", "a2"}, {"description", "第一行\n第二行"}, {"is_active", 1}},
        Json{{"id", "t3"}, {"user_id", "u1"}, {"direction", "transfer"}, {"type", "transfer"},
             {"amount", 1234567.891}, {"date", "2026-12-12"}, {"account_id", "a1"}, {"target_account_id", "a2"},
             {"is_active", 1}},
        Json{{"id", "t4"}, {"user_id", "u1"}, {"direction", "expense"}, {"type", "daily"}, {"amount", 3},
             {"date", "2026-12-13"}, {"is_active", 0}},
        Json{{"id", "t5"}, {"user_id", "u2"}, {"direction", "expense"}, {"type", "daily"}, {"amount", 9},
             {"date", "2026-12-13"}, {"is_active", 1}},
    };
}

// k1 has times, k2 is an all-day repeating task and k3 has neither dates nor a priority. Being
// completed does not keep k3 out of the export, while the soft-deleted k4 is left out.
std::vector<Json> tasks()
{
    return {
        Json{{"id", "k1"}, {"user_id", "u1"}, {"title", "交季度报告"}, {"status", "in_progress"}, {"priority", "high"},
             {"start_date", "2026-12-14"}, {"start_time", "09:30"}, {"end_date", "2026-12-16"}, {"end_time", "18:00"},
             {"description", "附上图表, 数据; 截止"}, {"is_all_day", 0}, {"is_active", 1}},
        Json{{"id", "k2"}, {"user_id", "u1"}, {"title", "每周健身"}, {"status", "pending"}, {"priority", "low"},
             {"start_date", "2026-12-15"}, {"end_date", "2026-12-15"}, {"is_all_day", 1}, {"is_recurring", 1},
             {"recurrence_pattern", "weekly"}, {"recurrence_interval", 2}, {"is_active", 1}},
        Json{{"id", "k3"}, {"user_id", "u1"}, {"title", "旧任务"}, {"status", "completed"}, {"is_active", 1}},
        Json{{"id", "k4"}, {"user_id", "u1"}, {"title", "已删除任务"}, {"is_active", 0}},
    };
}

// Each write is awaited before the next one starts, so the rows are in place when this returns.
void fill(LocalDatabase &db)
{
    TestWait::await(db.cachePersons(persons()));
    TestWait::await(db.cacheAccounts(accounts()));
    TestWait::await(db.cacheTransactionCategories(categories()));
    TestWait::await(db.cacheTransactions(transactions()));
    TestWait::await(db.cacheTasks(tasks()));
}

// Runs a Python reader over `file` and gives its JSON output. The system's
// interpreter: the Debian packages (python3-icalendar) are installed for it.
QJsonValue python(const QString &script, const QString &file)
{
    // Another python3 found first on the PATH, such as one in a virtual environment, may not see
    // the Debian packages. The PATH is only a fallback.
    const QString system = QStringLiteral("/usr/bin/python3");
    QProcess process;
    process.start(QFileInfo::exists(system) ? system : QStringLiteral("python3"), {QStringLiteral("-c"), script, file});
    // A failed start, a run over 30 seconds and a failed assert in the script all end here. The
    // null value returned then fails the caller's isArray() check, with the script's error text in
    // the log.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning().noquote() << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object().value(QStringLiteral("result"));
}

// Gives the first column of the first row, or -1 on an error, which cannot be mistaken for an
// empty table.
int countRows(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    // When preparing fails SQLite leaves stmt null, so there is nothing to finalize on the early
    // return.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return -1;
    // The value has to be read before the statement is finalized, since the row goes away with it.
    const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return count;
}

} // namespace

// QtTest runs the private slots in the order they are declared, after initTestCase. The tests from
// summary() to databaseCopyIsWholeAndConsistent() depend on the export made there.
class TstDataExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Lies inside m_dir, so the exported files last until the test object is destroyed.
    QString m_out;

private slots:
    void initTestCase();
    void amounts_data();
    void amounts();
    void contentLinesFoldWithoutSplittingCharacters_data();
    void contentLinesFoldWithoutSplittingCharacters();
    void summary();
    void personsReadBackAsVCards();
    void transactionsReadBackWithPythonCsv();
    void tasksReadBackWithICalendar();
    void databaseCopyIsWholeAndConsistent();
    void failures_data();
    void failures();
    void fromTheCommandLine();

private:
    // What the export in initTestCase returned, kept for summary() to compare with the seeded
    // rows.
    DataExport::Summary m_summary;
};

// The database object goes out of scope at the end, so the later tests work from the exported
// files alone. Its folder has to exist before fill() does the first write.
void TstDataExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    LocalDatabase db(m_dir.filePath(QStringLiteral("data")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    fill(db);
    // Neither "out" nor "nested" exists yet, so the export has to create both levels.
    m_out = m_dir.filePath(QStringLiteral("out/nested"));
    m_summary = TestWait::await(DataExport::run(db, QStringLiteral("u1"), m_out, kNow));
}

void TstDataExport::amounts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 3.0 << "3.00";
    QTest::newRow("one decimal") << 12.5 << "12.50";
    // The nearest double to 2.675 is slightly smaller than it, so rounding the stored value
    // exactly would give 2.67. The expected text follows the decimal number a user typed.
    QTest::newRow("half cent stored just below") << 2.675 << "2.68";
    // The sum is 0.30000000000000004 as a double, and the excess must not show.
    QTest::newRow("sum of tenths") << (0.1 + 0.2) << "0.30";
    // Negative amounts round by size: 3.456 becomes 3.46 and the sign is put back.
    QTest::newRow("negative") << -3.456 << "-3.46";
    // Rounds to zero, which is written without a minus sign.
    QTest::newRow("small negative") << -0.004 << "0.00";
    // No thousands separators, which would bring commas into the CSV number.
    QTest::newRow("large") << 1234567.891 << "1234567.89";
    // Falls back to zero, so that no "nan" text lands in the amount column.
    QTest::newRow("not a number") << std::nan("") << "0.00";
}

void TstDataExport::amounts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TransactionCsv::amount(value), text);
}

void TstDataExport::contentLinesFoldWithoutSplittingCharacters_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("short") << QStringLiteral("王小明");
    // With the "FN:" prefix this is 203 bytes, so it needs three lines: 75 bytes, then a space and
    // 74 more, then the remaining 54.
    QTest::newRow("ascii") << QString(200, QLatin1Char('a'));
    // Each character takes three bytes. The first line can hold "FN:" and 24 of them, exactly 75
    // bytes. A later line starts with a space and has to stop at 73, because one more character
    // would reach 76.
    QTest::newRow("chinese") << QString(100, QChar(0x6B27));
    // The two letters shift the characters against the limit: five bytes and 23 characters make
    // 74, and a 24th would make 77. The emoji take four bytes each and are surrogate pairs in a
    // QString.
    QTest::newRow("mixed with emoji") << (QStringLiteral("ab") + QString(40, QChar(0x6B27)) + QStringLiteral("😀😀😀😀"));
}

void TstDataExport::contentLinesFoldWithoutSplittingCharacters()
{
    QFETCH(QString, value);
    const QByteArray folded = ExportText::contentLine(QStringLiteral("FN"), value);
    QVERIFY(folded.endsWith("\r\n"));
    QByteArray unfolded;
    // The final line break is cut off first, otherwise the split would add an empty last line.
    // Splitting at the line feed leaves a carriage return on each line but the last, which the
    // loop checks and removes.
    const QList<QByteArray> lines = folded.chopped(2).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (i + 1 < lines.size()) {
            QVERIFY(line.endsWith('\r'));
            line.chop(1);
        }
        // The limit counts bytes, not characters. It includes the leading space of a continuation
        // line, which is still there at this point, but not the line break.
        QVERIFY2(line.size() <= 75, line.constData());
        // Every physical line is valid UTF-8 by itself.
        QCOMPARE(QString::fromUtf8(line).toUtf8(), line);
        // Unfolding drops exactly one leading space. A second one would belong to the value.
        if (i > 0) {
            QVERIFY(line.startsWith(' '));
            line.remove(0, 1);
        }
        unfolded += line;
    }
    // Joining the pieces must give back the exact text, so folding neither loses nor adds a byte.
    QCOMPARE(QString::fromUtf8(unfolded), QStringLiteral("FN:") + value);
}

void TstDataExport::summary()
{
    // Two of four persons, three of five transactions and three of four tasks remain once
    // soft-deleted rows and those of u2 are left out.
    QCOMPARE(m_summary.persons, 2);
    QCOMPARE(m_summary.transactions, 3);
    QCOMPARE(m_summary.tasks, 3);
    // A missing file has size 0 here, so this one check covers both existence and content.
    for (const char *name : {DataExport::kPersonsFile, DataExport::kTransactionsFile, DataExport::kTasksFile,
                             DataExport::kDatabaseFile})
        QVERIFY2(QFileInfo(QDir(m_out).filePath(QString::fromLatin1(name))).size() > 0, name);
    // Nothing half-written is left beside them.
    QCOMPARE(QDir(m_out).entryList(QDir::Files).size(), 4);
}

void TstDataExport::personsReadBackAsVCards()
{
    QFile file(QDir(m_out).filePath(QString::fromLatin1(DataExport::kPersonsFile)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Checked on the raw bytes, because a tolerant parser might accept bare line feeds or another
    // version.
    QCOMPARE(bytes.count("BEGIN:VCARD\r\nVERSION:4.0\r\n"), 2);
    for (const QByteArray &line : bytes.split('\n'))
        QVERIFY2(line.size() <= 76, line.constData()); // 75 octets and the CR
    // The parser undoes the folding and escaping, so the fields below are compared with the seeded
    // values as they were before export.
    const VCardReadResult read = parseVCards(bytes);
    QCOMPARE(read.skippedCards, 0);
    QCOMPARE(read.contacts.size(), 2);
    const Contact &first = read.contacts.at(0);
    QCOMPARE(first.identifier, QStringLiteral("p1"));
    QCOMPARE(first.displayName, QStringLiteral("王小明"));
    QCOMPARE(first.phones, QStringList{QStringLiteral("13800138000")});
    QCOMPARE(first.emails, QStringList{QStringLiteral("xm@example.com")});
    // Unescaped, the semicolon would split ORG into an organisation and a unit.
    QCOMPARE(first.organization, QStringLiteral("星河科技, 北京; 分部"));
    QCOMPARE(first.jobTitle, QStringLiteral("产品经理"));
    // The note is checked as written in the file. The line is 65 bytes long, so it is not folded
    // and can be searched for in one piece.
    QVERIFY(bytes.contains("NOTE:第一行\\n第二行：逗号\\, 分号\\; 反斜杠 \\\\ 结束\r\n"));
    // The JSON array text becomes a plain list. The comma here separates two values, so unlike the
    // one in the note it is not escaped.
    QVERIFY(bytes.contains("CATEGORIES:同事,大学\r\n"));
    // The stored 2026-12-01T02:03:04.000000Z loses its separators and fraction but keeps the UTC
    // mark.
    QVERIFY(bytes.contains("REV:20261201T020304Z\r\n"));
    const Contact &second = read.contacts.at(1);
    QCOMPARE(second.identifier, QStringLiteral("p2"));
    // This name is over 75 bytes in UTF-8, so it comes back whole only if the folded line is
    // joined correctly.
    QCOMPARE(second.displayName, QString::fromStdString(persons()[1]["name"].get<std::string>()));
}

void TstDataExport::transactionsReadBackWithPythonCsv()
{
    const QString path = QDir(m_out).filePath(QString::fromLatin1(DataExport::kTransactionsFile));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The byte order mark lets spreadsheet programs recognise the text as UTF-8 and show the
    // Chinese correctly.
    QVERIFY(file.readAll().startsWith("\xEF\xBB\xBF"));
    // The utf-8-sig codec removes the mark, which would otherwise stick to the first header cell.
    // An empty newline setting leaves line breaks inside quoted cells alone, and strict mode
    // raises an error on malformed quoting.
    const QJsonValue rows = python(QStringLiteral(R"(
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.startswith(b'\xef\xbb\xbf')
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, strict=True))
print(json.dumps({'result': rows}))
)"),
                                   path);
    QVERIFY(rows.isArray());
    const QJsonArray table = rows.toArray();
    // The line break in t2's description sits inside a quoted cell and must not count as a further
    // row.
    QCOMPARE(table.size(), 4); // header and three rows
    auto row = [&table](int i) {
        QStringList cells;
        for (const QJsonValue &cell : table.at(i).toArray())
            cells << cell.toString();
        return cells;
    };
    QCOMPARE(row(0), (QStringList{"日期", "收支", "金额", "币种", "账户", "转入账户", "分类", "类型", "说明", "标签", "编号"}));
    // Newest first, as the money tab lists them.
    QCOMPARE(row(1), (QStringList{"2026-12-12", "转账", "1234567.89", "CNY", "招商银行", "现金, 钱包", "", "转账", "", "",
                                  "t3"}));
    // Ids and codes are turned into labels: a2 becomes the account name, income and business their
    // Chinese words. The amount 2.675 is written as 2.68.
    QCOMPARE(row(2), (QStringList{"2026-12-11", "收入", "2.68", "CNY", "现金, 钱包", "", "", "商务", "第一行\n第二行", "",
                                  "t2"}));
    // The category cell joins the parent c1 and the child c2. The quotes and the comma in the
    // description survive the CSV quoting.
    QCOMPARE(row(3), (QStringList{"2026-12-10", "支出", "12.50", "CNY", "招商银行", "", "餐饮 · 午餐", "日常",
                                  "午饭 \"加蛋\", 两份", "", "t1"}));
}

void TstDataExport::tasksReadBackWithICalendar()
{
    const QString path = QDir(m_out).filePath(QString::fromLatin1(DataExport::kTasksFile));
    // The script reads UID, SUMMARY, STATUS, PRIORITY and DTSTAMP without checking for them, so a
    // task that lacks one ends it with an error. That means k3 needs a priority in the file
    // although its row has none. Dates, description and rule are copied only when present.
    const QJsonValue todos = python(QStringLiteral(R"(
import json, sys
import icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
assert str(cal['VERSION']) == '2.0'
out = []
for todo in cal.walk('VTODO'):
    item = {'uid': str(todo['UID']), 'summary': str(todo['SUMMARY']), 'status': str(todo['STATUS']),
            'priority': int(todo['PRIORITY']), 'stamp': todo.decoded('DTSTAMP').isoformat()}
    for key in ('DTSTART', 'DUE'):
        if key in todo:
            item[key.lower()] = todo.decoded(key).isoformat()
    if 'DESCRIPTION' in todo:
        item['description'] = str(todo['DESCRIPTION'])
    if 'RRULE' in todo:
        item['rrule'] = todo['RRULE'].to_ical().decode()
    out.append(item)
print(json.dumps({'result': out}))
)"),
                                    path);
    QVERIFY(todos.isArray());
    // Keyed by id, so the checks do not depend on the order of tasks in the file. The map sorts
    // its keys, which gives k1, k2, k3 below.
    QMap<QString, QJsonObject> byId;
    for (const QJsonValue &todo : todos.toArray())
        byId.insert(todo[QStringLiteral("uid")].toString(), todo.toObject());
    QCOMPARE(byId.keys(), (QStringList{"k1", "k2", "k3"}));

    const QJsonObject report = byId.value(QStringLiteral("k1"));
    QCOMPARE(report[QStringLiteral("summary")].toString(), QStringLiteral("交季度报告"));
    QCOMPARE(report[QStringLiteral("status")].toString(), QStringLiteral("IN-PROCESS"));
    // iCalendar counts from 1 as the highest priority to 9 as the lowest, so high maps to 1 here
    // and low to 9 for k2.
    QCOMPARE(report[QStringLiteral("priority")].toInt(), 1);
    // There is no offset: the task's time is written as local time without a zone. The stamp
    // below, taken from kNow, is in UTC.
    QCOMPARE(report[QStringLiteral("dtstart")].toString(), QStringLiteral("2026-12-14T09:30:00"));
    QCOMPARE(report[QStringLiteral("due")].toString(), QStringLiteral("2026-12-16T18:00:00"));
    QCOMPARE(report[QStringLiteral("description")].toString(), QStringLiteral("附上图表, 数据; 截止"));
    QCOMPARE(report[QStringLiteral("stamp")].toString(), QStringLiteral("2026-12-15T08:00:00+00:00"));

    const QJsonObject gym = byId.value(QStringLiteral("k2"));
    // An all-day task is written with dates alone, so isoformat() gives no time part.
    QCOMPARE(gym[QStringLiteral("dtstart")].toString(), QStringLiteral("2026-12-15"));
    QCOMPARE(gym[QStringLiteral("due")].toString(), QStringLiteral("2026-12-15"));
    // Weekly with an interval of 2 means every second week.
    QCOMPARE(gym[QStringLiteral("rrule")].toString(), QStringLiteral("FREQ=WEEKLY;INTERVAL=2"));
    QCOMPARE(gym[QStringLiteral("priority")].toInt(), 9);

    const QJsonObject old = byId.value(QStringLiteral("k3"));
    QCOMPARE(old[QStringLiteral("status")].toString(), QStringLiteral("COMPLETED"));
    // Missing dates leave the properties out altogether and are not filled with the day of the
    // export.
    QVERIFY(!old.contains(QStringLiteral("dtstart")) && !old.contains(QStringLiteral("due")));
}

void TstDataExport::databaseCopyIsWholeAndConsistent()
{
    const QString copyPath = QDir(m_out).filePath(QString::fromLatin1(DataExport::kDatabaseFile));
    sqlite3 *copy = nullptr;
    // Opened read-only, so the checks cannot change the copy, and a missing file is an error where
    // a writable open could create an empty one.
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(copyPath).constData(), &copy, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    QCOMPARE(sqlite3_prepare_v2(copy, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    // integrity_check gives a single row reading "ok" for a sound database, and otherwise rows
    // describing the problems.
    QCOMPARE(sqlite3_step(check), SQLITE_ROW);
    // The text belongs to the statement, so it is copied into a QByteArray before the finalize
    // below.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(check, 0))), QByteArray("ok"));
    sqlite3_finalize(check);
    // The whole database: every user's rows, soft-deleted ones too.
    QCOMPARE(countRows(copy, "SELECT COUNT(*) FROM persons"), 4);
    QCOMPARE(countRows(copy, "SELECT COUNT(*) FROM transactions"), 5);
    QCOMPARE(countRows(copy, "SELECT COUNT(*) FROM tasks"), 4);
    sqlite3_close(copy);
    // One file: no write-ahead log needed beside it.
    QVERIFY(!QFileInfo::exists(copyPath + QStringLiteral("-wal")));
}

// Each row breaks one condition and leaves the other two in order, so the message can only come
// from that one.
void TstDataExport::failures_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("withDatabase");
    QTest::addColumn<bool>("folderIsAFile");
    QTest::addColumn<QString>("message");
    QTest::newRow("nobody signed in") << QString() << true << false << QStringLiteral("没有已登录的用户");
    QTest::newRow("no local data") << QStringLiteral("u1") << false << false << QStringLiteral("本机还没有数据");
    QTest::newRow("folder cannot be made") << QStringLiteral("u1") << true << true
                                           << QStringLiteral("无法创建导出文件夹");
}

void TstDataExport::failures()
{
    QFETCH(QString, user);
    QFETCH(bool, withDatabase);
    QFETCH(bool, folderIsAFile);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    // Without fill() no database file appears, which is how the "no local data" case is set up.
    // The check at the end of the test relies on this too.
    LocalDatabase db(data);
    if (withDatabase)
        fill(db);
    QString out = dir.filePath(QStringLiteral("out"));
    // A regular file stands where the parent folder would be, so creating the folder fails even
    // for root, which a folder without write permission would not ensure.
    if (folderIsAFile) {
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        out = blocker.fileName() + QStringLiteral("/out");
    }
    try {
        TestWait::await(DataExport::run(db, user, out, kNow));
        // Reached only when run() returned without throwing. QFAIL records the failure and leaves
        // the test.
        QFAIL("the export succeeded");
    } catch (const DataExport::Failure &failure) {
        // Looks for a part of the message, so the export may add details such as a path.
        QVERIFY2(failure.message().contains(message), qPrintable(failure.message()));
    }
    // No database was made where there was none.
    QCOMPARE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("tallymere.db"))), withDatabase);
}

void TstDataExport::fromTheCommandLine()
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString data = home.filePath(QStringLiteral("data"));
    {
        // Mirrors the layout the program looks for under XDG_DATA_HOME. The enclosing block closes
        // the database and the preferences before the program opens them.
        QDir().mkpath(data + QStringLiteral("/Tallymere"));
        LocalDatabase db(data + QStringLiteral("/Tallymere"));
        fill(db);
        LinuxPreferencesStore prefs(config + QStringLiteral("/Tallymere/preferences.ini"));
        // The command line names no user. The export takes the one stored as signed in, here u1.
        QVERIFY(prefs.setString(QStringLiteral("auth_user"),
                                QStringLiteral(R"({"id":"u1","username":"xm","nickname":"小明"})")));
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // No display at all: the export needs none.
    env.remove(QStringLiteral("DISPLAY"));
    // The platform setting is removed along with both displays, because a value such as
    // "offscreen" inherited from the test run would hide a dependency on a display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    // A folder name outside ASCII also tests how the argument is decoded.
    const QString out = home.filePath(QStringLiteral("导出"));

    program.start(QStringLiteral(HOST_EXECUTABLE), {QStringLiteral("--export"), out});
    QVERIFY(program.waitForFinished(60000));
    // Both streams are joined so that a failed check prints everything the program said.
    const QString said = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, qPrintable(said));
    // The same counts as in summary(): 2 contacts, 3 transactions and 3 tasks, now from the text
    // shown to the user.
    QVERIFY2(said.contains(QStringLiteral("2 位联系人，3 笔账目，3 项任务")), qPrintable(said));
    QFile vcf(QDir(out).filePath(QString::fromLatin1(DataExport::kPersonsFile)));
    QVERIFY(vcf.open(QIODevice::ReadOnly));
    QCOMPARE(parseVCards(vcf.readAll()).contacts.size(), 2);

    // Without a folder: a usage line and a failing exit code.
    program.start(QStringLiteral(HOST_EXECUTABLE), {QStringLiteral("--export")});
    // The same QProcess is started again and keeps the environment set above, so only the missing
    // argument differs from the first run.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardError().contains("usage: Tallymere --export DIR"));
}

// Creates an application object without a GUI, so this test program needs no display either.
QTEST_GUILESS_MAIN(TstDataExport)
#include "tst_data_export.moc"
