#pragma once

#include "logic/record_fields.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

// The Chinese review texts of POST /ai/daily-summary, /ai/monthly-analysis
// and /ai/yearly-report, composed by rules from the user's records of the
// period (the same facts feed the prompt when an AI endpoint is configured).
namespace logic {

enum class SummaryKind { Daily, Monthly, Yearly };

struct SummaryPeriod {
    SummaryKind kind = SummaryKind::Daily;
    QDate first;  // inclusive
    QDate last;   // inclusive
};

SummaryPeriod dailyPeriod(const QDate &day);
// Month 1..12 of `year`; none for another month or an invalid year.
std::optional<SummaryPeriod> monthlyPeriod(int year, int month);
std::optional<SummaryPeriod> yearlyPeriod(int year);

// "2024年3月13日", "2024年3月", "2024年".
QString periodLabel(const SummaryPeriod &period);

// The user's records; only those that fall in the period are counted.
struct SummaryRecords {
    std::vector<Json> tasks;
    std::vector<Json> transactions;
    Json categories = Json::array();
    std::vector<Json> persons;
};

struct AmountByName {
    QString name;
    double amount = 0;
};

struct SummaryFacts {
    SummaryPeriod period;
    bool includesToday = false;
    int daysCounted = 0;  // days of the period up to today
    // Tasks completed in the period (by completed_at, else updated_at, else
    // their due date) and those still open that were due in it.
    QStringList doneTitles;
    QStringList openTitles;
    int overdue = 0;  // open, due in or before the period, before today
    // Income and expense of the period; transfers are left out.
    double income = 0;
    double expense = 0;
    int transactionCount = 0;
    std::vector<AmountByName> expenseByCategory;  // top-level categories, largest first
    std::vector<AmountByName> incomeByCategory;
    std::optional<AmountByName> largestExpense;   // its note or category, and amount
    std::vector<AmountByName> expenseByMonth;     // yearly: "1月".."12月" with spending
    // Persons linked to the period's tasks and transactions, most often first.
    QStringList persons;
};

SummaryFacts collectSummaryFacts(const SummaryPeriod &period, const SummaryRecords &records,
                                 const QDate &today, const QTimeZone &zone);

// The review text: tasks, money (totals, the largest categories, the largest
// expense; a monthly or yearly one also the daily average and, for a year,
// the costliest month), persons, and a short suggestion.
QString composeSummary(const SummaryFacts &facts);

// "¥1,234.50" ("-¥20.00" below zero).
QString formatYuan(double amount);

// The reply: {"content", "kind", "period", "source", "stats": {...}}.
Json summaryReply(const SummaryFacts &facts, const QString &content, const char *source);

} // namespace logic
