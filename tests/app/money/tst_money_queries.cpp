// The money tab's reads of a real local SQLite copy: the period card's sums
// and the statistics groups in whole cents over the user's active rows of
// the period, the earliest date, and the pages of the list (period, person,
// order, skip and limit).

#include "services/local_database.h"
#include "services/money_queries.h"
#include "test_wait.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace MoneyQueries;

namespace {

// Builds a stored row as an active daily expense of user u1. The fields of extra are copied in
// last, so they replace the defaults: {"is_active", 0} turns the row off and {"user_id", "u2"}
// gives it to somebody else.
Json tx(const char *id, double amount, const char *date, Json extra = Json::object())
{
    Json j{{"id", id},           {"user_id", "u1"}, {"direction", "expense"}, {"type", "daily"},
           {"amount", amount},   {"is_active", 1}};
    // A null date becomes a JSON null, which makes the row undated. The pointer is tested first
    // because a JSON string cannot be built from a null char pointer.
    j["date"] = date ? Json(date) : Json(nullptr);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

// Keeps the order of the rows, so comparing the result with a list checks the sorting as well as
// the selection.
QStringList ids(const std::vector<Json> &rows)
{
    QStringList out;
    for (const Json &row : rows)
        out << jStr(row.value("id", Json()));
    return out;
}

} // namespace

// Each test fills a new database through store() and then runs one query of MoneyQueries inside
// onDatabase(). QtTest calls init() and cleanup() around every test function and every data row,
// so no row carries over from one case to the next.
class TstMoneyQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Declared after _dir, so that it is also destroyed first when the object goes away without
    // cleanup().
    std::unique_ptr<LocalDatabase> _db;

    // Hands the work to LocalDatabase::run(), waits for the task and returns its result by value.
    // The work gets the LocalStore that the queries read from, and an assertion on the result
    // belongs after this call, in the test function itself.
    template<typename Work>
    auto onDatabase(Work work)
    {
        return TestWait::await(_db->run(std::move(work)));
    }
    // Returns only once the write has ended, so a query that follows sees the rows.
    void store(std::vector<Json> rows) { TestWait::await(_db->cacheTransactions(std::move(rows))); }

private slots:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _db = std::make_unique<LocalDatabase>(_dir->path());
    }
    // The database goes before its folder: QTemporaryDir deletes the folder in its destructor, and
    // files that are still open can keep some platforms from removing them.
    void cleanup()
    {
        _db.reset();
        _dir.reset();
    }

    // The card of March: cents that float sums would get wrong, transfers
    // apart, both ends of the period by the day, and only the user's active
    // dated rows.
    void periodTotals()
    {
        // Expenses are 10 + 20 + 100 = 130 cents. The double nearest to 1.005 lies just below it,
        // so that row rounds to 100 cents and not 101. Each row of 999 breaks exactly one
        // condition (period, date, active flag or user), so a lost condition shows up as a far too
        // large sum.
        store({tx("i", 0.30, "2024-03-01", {{"direction", "income"}}),
               tx("e1", 0.10, "2024-03-31T23:00:00"), // a time after the date still counts
               tx("e2", 0.20, "2024-03-15"),
               tx("odd", 1.005, "2024-03-15", {{"direction", "loan"}}), // unknown direction: expense; 1.00
               tx("t1", 100, "2024-03-02", {{"direction", "transfer"}}),
               tx("t2", 50, "2024-03-03", {{"direction", "transfer"}}),
               tx("after", 999, "2024-04-01"), tx("before", 999, "2024-02-29"), tx("undated", 999, nullptr),
               tx("gone", 999, "2024-03-10", {{"is_active", 0}}),
               tx("other", 999, "2024-03-10", {{"user_id", "u2"}})});
        // Both days belong to the period: "i" lies on the first and "e1" late on the last, while
        // 29 February and 1 April are the nearest days outside.
        const PeriodTotals march = onDatabase([](LocalStore &s) {
            return MoneyQueries::periodTotals(s, QStringLiteral("u1"), QDate(2024, 3, 1), QDate(2024, 3, 31));
        });
        QCOMPARE(march.incomeCents, 30);
        QCOMPARE(march.expenseCents, 130);
        QCOMPARE(march.transferCount, 2);
        QCOMPARE(march.transferCents, 15000);
        // 30 - 130 = -100: the 15000 cents of transfers do not enter the balance.
        QCOMPARE(march.balanceCents(), -100);
        // A period without rows gives zeros, equal to a default PeriodTotals, and not an error.
        const PeriodTotals none = onDatabase([](LocalStore &s) {
            return MoneyQueries::periodTotals(s, QStringLiteral("u1"), QDate(2023, 1, 1), QDate(2023, 12, 31));
        });
        QCOMPARE(none, PeriodTotals{});
    }

    // Seven expense groups give the six largest; names by the category
    // text, the active category's name, else the note.
    void groupTotals()
    {
        TestWait::await(_db->cacheTransactionCategories(
            {Json{{"id", "c1"}, {"name", "交通"}, {"direction", "expense"}, {"is_active", 1}},
             Json{{"id", "c0"}, {"name", "旧项目"}, {"direction", "expense"}, {"is_active", 0}}}));
        std::vector<Json> rows;
        // The smallest group, "a" with 10, is stored first, so a limit that followed the order of
        // storing instead of the sums would keep it and fail.
        const char *names[] = {"a", "b", "c", "d", "e", "f", "g"};
        const int sums[] = {10, 70, 60, 50, 40, 30, 20};
        for (int i = 0; i < 7; ++i)
            rows.push_back(tx(names[i], sums[i], "2024-03-05", {{"category", names[i]}}));
        // As doubles 0.1 + 0.2 is slightly more than 0.3; in cents the group "b" is 7000 + 10 + 20
        // = 7030.
        rows.push_back(tx("x1", 0.1, "2024-03-06", {{"category", "b"}})); // cents add up exactly
        rows.push_back(tx("x2", 0.2, "2024-03-06", {{"category", "b"}}));
        rows.push_back(tx("in", 99, "2024-03-05", {{"direction", "income"}, {"category", "salary"}}));
        // At 500 the transfer would lead the list if it counted as an expense, and the April row
        // would lift "b" to 57030 if the period were ignored.
        rows.push_back(tx("tr", 500, "2024-03-05", {{"direction", "transfer"}}));
        rows.push_back(tx("late", 500, "2024-04-05", {{"category", "b"}}));
        store(std::move(rows));
        // The flag picks the direction, false for expenses and true for income; the 6 is the
        // largest number of groups returned.
        const auto expense = onDatabase([](LocalStore &s) {
            return MoneyQueries::groupTotals(s, QStringLiteral("u1"), QDate(2024, 3, 1), QDate(2024, 3, 31), false, 6);
        });
        QCOMPARE(int(expense.size()), 6);
        QCOMPARE(expense.front(), (GroupTotal{"b", 7030}));
        // The groups come largest first, so the sixth is "g" with 20.00 and "a" with 10.00 has
        // dropped out.
        QCOMPARE(expense.back(), (GroupTotal{"g", 2000}));
        const auto income = onDatabase([](LocalStore &s) {
            return MoneyQueries::groupTotals(s, QStringLiteral("u1"), QDate(2024, 3, 1), QDate(2024, 3, 31), true, 6);
        });
        QCOMPARE(income, (std::vector<GroupTotal>{{"salary", 9900}}));
    }

    // Each row gives JSON fields laid over the plain expense of tx(), and the group name they must
    // lead to. The rows follow the order of precedence: category text, active category, note,
    // fixed fallback.
    void groupNames_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("name");
        QTest::newRow("category text wins") << R"({"category":"餐饮","category_id":"c1"})" << "餐饮";
        QTest::newRow("category by id") << R"({"category_id":"c1"})" << "交通";
        // c0 is stored but inactive, so its name is passed over and the note is used, just as for
        // the id "zz" that is not stored at all.
        QTest::newRow("inactive category, note") << R"({"category_id":"c0","description":"打车"})" << "打车";
        QTest::newRow("unknown id, short note") << R"({"category_id":"zz","description":"打车"})" << "打车";
        QTest::newRow("eight characters stay whole") << R"({"description":"一二三四五六七八"})" << "一二三四五六七八";
        // The note has twelve characters; eight stay and the ellipsis is added as a ninth. The row
        // above holds the boundary, where eight characters get no ellipsis.
        QTest::newRow("long note cut at 8") << R"({"description":"一二三四五六七八九十十一"})" << "一二三四五六七八…";
        QTest::newRow("nothing") << R"({})" << "其他";
    }
    void groupNames()
    {
        QFETCH(QString, fields);
        QFETCH(QString, name);
        // Stored again for every data row, since init() has just made an empty database.
        TestWait::await(_db->cacheTransactionCategories(
            {Json{{"id", "c1"}, {"name", "交通"}, {"direction", "expense"}, {"is_active", 1}},
             Json{{"id", "c0"}, {"name", "旧"}, {"direction", "expense"}, {"is_active", 0}}}));
        // With a single transaction there is exactly one group, so the comparison below checks the
        // name and the 500 cents together.
        store({tx("t", 5, "2024-03-05", Json::parse(fields.toStdString()))});
        const auto groups = onDatabase([](LocalStore &s) {
            return MoneyQueries::groupTotals(s, QStringLiteral("u1"), QDate(2024, 3, 1), QDate(2024, 3, 31), false, 6);
        });
        QCOMPARE(groups, (std::vector<GroupTotal>{{name, 500}}));
    }

    void earliestDate()
    {
        // Used before and after the rows are stored, to check that an empty database gives no date
        // at all.
        const auto earliest = [this] {
            return onDatabase([](LocalStore &s) { return MoneyQueries::earliestDate(s, QStringLiteral("u1")); });
        };
        QCOMPARE(earliest(), std::nullopt);
        // The inactive row of 2019 and the other user's row of 2018 are older than the expected
        // answer, so either would win if its filter were missing. The undated row must not count
        // as earliest, although SQLite sorts NULL before other values. The time in "a" is dropped
        // from the result.
        store({tx("a", 1, "2023-05-02T08:00:00"), tx("b", 1, "2024-01-01"), tx("undated", 1, nullptr),
               tx("gone", 1, "2019-01-01", {{"is_active", 0}}), tx("other", 1, "2018-01-01", {{"user_id", "u2"}})});
        QCOMPARE(earliest(), std::optional(QDate(2023, 5, 2)));
    }

    // Pages newest first without overlap; a period and a person narrow them.
    void pages()
    {
        std::vector<Json> rows;
        // The pattern 2024-03-0%1 gives valid dates only for one digit, so the loop must not go
        // past 9.
        for (int i = 1; i <= 9; ++i)
            rows.push_back(tx(qPrintable(QStringLiteral("d%1").arg(i)), 1, qPrintable(QStringLiteral("2024-03-0%1").arg(i))));
        rows.push_back(tx("same", 1, "2024-03-05")); // the same day as d5: ordered by id
        rows.push_back(tx("undated", 1, nullptr));
        // A person is found in the person_ids list, at any position, or in the single person_id.
        // The id "p10" begins with "p1", so matching by a piece of text would wrongly return that
        // row too.
        rows.push_back(tx("p", 1, "2024-02-01", {{"person_ids", Json::array({"x", "p1"})}}));
        rows.push_back(tx("q", 1, "2024-02-02", {{"person_id", "p1"}}));
        rows.push_back(tx("p10", 1, "2024-02-03", {{"person_ids", Json::array({"p10"})}}));
        store(std::move(rows));
        // Sets the user for every query, so the calls below name only the fields they test.
        const auto page = [this](TransactionQuery q) {
            q.userId = QStringLiteral("u1");
            return ids(onDatabase([q](LocalStore &s) { return transactionPage(s, q); }));
        };
        // The whole order is d9 to d6, same, d5 to d1, p10, q, p, undated: 14 rows. Skipping 12
        // therefore leaves "p" and "undated", the row without a date coming last.
        QCOMPARE(page({.limit = 3}), (QStringList{"d9", "d8", "d7"}));
        // Rows of one day are ordered by id from high to low, which puts "same" before "d5".
        // Without a fixed order within the day, a row could appear on two pages or on none.
        QCOMPARE(page({.skip = 3, .limit = 3}), (QStringList{"d6", "same", "d5"}));
        QCOMPARE(page({.skip = 12}), (QStringList{"p", "undated"}));
        QCOMPARE(page({.start = QDate(2024, 3, 4), .end = QDate(2024, 3, 5)}), (QStringList{"same", "d5", "d4"}));
        QCOMPARE(page({.personId = QStringLiteral("p1")}), (QStringList{"q", "p"}));
        // A start without an end is allowed. The undated row is absent as well, so a period leaves
        // out rows without a date.
        QCOMPARE(page({.start = QDate(2025, 1, 1)}), QStringList());
        // The rows come decoded as the readers decode them.
        const auto stored = onDatabase([](LocalStore &s) {
            return transactionPage(s, {.userId = QStringLiteral("u1"), .personId = QStringLiteral("p10")});
        });
        // The list comes back as a JSON array and not as text that holds one.
        QCOMPARE(stored.at(0).at("person_ids"), Json::array({"p10"}));
    }
};

// Needs no GUI, but it does create the core application whose event loop the awaited database
// tasks run on.
QTEST_GUILESS_MAIN(TstMoneyQueries)
#include "tst_money_queries.moc"
