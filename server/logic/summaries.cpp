/*
 * Gathers figures from a user's tasks, transactions and persons for one day, month or year and
 * words them as a Chinese review. A SummaryPeriod fixes the inclusive date range,
 * collectSummaryFacts makes one pass over the tasks and one over the transactions to fill
 * SummaryFacts, and composeSummary and summaryReply read those facts without going back to the
 * records. Totals stay unrounded in the facts and are rounded to cents when they are written out.
 * Name lists keep the order in which names first appeared, so equal amounts or counts come out in
 * a repeatable order.
 */
#include "logic/summaries.h"

#include "logic/category_tree.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace logic {

namespace {

// These limits shorten the lists in the text; the counts and totals beside them still cover
// everything.
constexpr int kTitlesShown = 5;
constexpr int kCategoriesShown = 3;
constexpr int kPersonsShown = 5;

bool inPeriod(const QDate &d, const SummaryPeriod &p)
{
    return d.isValid() && d >= p.first && d <= p.last;
}

std::optional<QDate> dueOf(const Json &task)
{
    if (auto end = dateOf(field(task, "end_date")))
        return end;
    return dateOf(field(task, "start_date"));
}

// The timestamp is moved to the user's zone before its day is taken: 17:00 UTC on 31 March is 1
// April in Shanghai and belongs to April's review.
std::optional<QDate> completedOn(const Json &task, const QTimeZone &zone)
{
    for (const char *key : {"completed_at", "updated_at"})
        if (auto t = timestampOf(field(task, key)))
            return t->toTimeZone(zone).date();
    return dueOf(task);
}

QString titleOf(const Json &task)
{
    const QString title = textOf(field(task, "title")).trimmed();
    return title.isEmpty() ? QStringLiteral("未命名任务") : title;
}

// With seven titles and a limit of five, the first five are joined and " 等" marks that more exist.
QString joinShown(const QStringList &items, int shown)
{
    QString out = items.mid(0, shown).join(QStringLiteral("、"));
    if (items.size() > shown)
        out += QStringLiteral(" 等");
    return out;
}

// QHash iterates in no fixed order, so `order` supplies the names as first seen. The stable sort
// keeps that order between equal amounts. Every name in `order` is expected to have a total.
std::vector<AmountByName> sortedTotals(const QHash<QString, double> &totals, const QStringList &order)
{
    std::vector<AmountByName> out;
    for (const QString &name : order)
        out.push_back({name, totals.value(name)});
    std::stable_sort(out.begin(), out.end(),
                     [](const AmountByName &a, const AmountByName &b) { return a.amount > b.amount; });
    return out;
}

// A known category is replaced by its top-level ancestor, so spending in several subcategories
// adds up under one name. Without a match the transaction's own category text is used.
QString categoryNameOf(const Json &transaction, const Json &categories)
{
    if (const Json *c = findCategory(categories, textOf(field(transaction, "category_id"))))
        return textOf(field(*topLevelCategory(categories, *c), "name"));
    const QString named = textOf(field(transaction, "category")).trimmed();
    return named.isEmpty() ? QStringLiteral("未分类") : named;
}

// Each share is rounded by itself, so shares need not add up to 100: three equal parts give 33%
// each. A whole of zero gives an empty text instead of a division by zero.
QString percent(double part, double whole)
{
    return whole > 0 ? QString::number(std::lround(part * 100.0 / whole)) + QStringLiteral("%") : QString();
}

// "今天", "本月", "今年" while the period runs, else "当天", "当月", "当年".
QString periodWord(const SummaryFacts &f)
{
    switch (f.period.kind) {
    case SummaryKind::Daily: return f.includesToday ? QStringLiteral("今天") : QStringLiteral("当天");
    case SummaryKind::Monthly: return f.includesToday ? QStringLiteral("本月") : QStringLiteral("当月");
    case SummaryKind::Yearly: return f.includesToday ? QStringLiteral("今年") : QStringLiteral("当年");
    }
    return {};
}

const char *kindKey(SummaryKind kind)
{
    switch (kind) {
    case SummaryKind::Daily: return "daily";
    case SummaryKind::Monthly: return "monthly";
    case SummaryKind::Yearly: return "yearly";
    }
    return "daily";
}

} // namespace

SummaryPeriod dailyPeriod(const QDate &day)
{
    return {SummaryKind::Daily, day, day};
}

std::optional<SummaryPeriod> monthlyPeriod(int year, int month)
{
    const QDate first(year, month, 1);
    if (month < 1 || month > 12 || !first.isValid())
        return std::nullopt;
    // Stepping to the next month and back one day finds the month's length, leap years included:
    // February 2024 goes to 1 March and back to 29 February.
    return SummaryPeriod{SummaryKind::Monthly, first, first.addMonths(1).addDays(-1)};
}

std::optional<SummaryPeriod> yearlyPeriod(int year)
{
    if (year < 1900 || year > 9999)
        return std::nullopt;
    return SummaryPeriod{SummaryKind::Yearly, QDate(year, 1, 1), QDate(year, 12, 31)};
}

QString periodLabel(const SummaryPeriod &p)
{
    switch (p.kind) {
    case SummaryKind::Daily:
        return QStringLiteral("%1年%2月%3日").arg(p.first.year()).arg(p.first.month()).arg(p.first.day());
    case SummaryKind::Monthly:
        return QStringLiteral("%1年%2月").arg(p.first.year()).arg(p.first.month());
    case SummaryKind::Yearly:
        return QStringLiteral("%1年").arg(p.first.year());
    }
    return {};
}

QString formatYuan(double amount)
{
    // Rounding comes before the sign is chosen, so -0.004 prints as "¥0.00" and not with a minus
    // sign.
    const double rounded = std::round(amount * 100.0) / 100.0;
    const QString digits = QLocale::c().toString(std::fabs(rounded), 'f', 2);
    QString grouped = digits;
    // QLocale::c() does not group; insert the separators ourselves.
    const qsizetype dot = grouped.indexOf(u'.');
    // Works leftwards from the decimal point, so an inserted comma does not shift the positions
    // still to come. "1234567.50" has its point at 7: commas go in at 4 and then 1, giving
    // "1,234,567.50". Stopping at 0 keeps "123.00" free of a leading comma.
    for (qsizetype i = dot - 3; i > 0; i -= 3)
        grouped.insert(i, u',');
    return (rounded < 0 ? QStringLiteral("-¥") : QStringLiteral("¥")) + grouped;
}

SummaryFacts collectSummaryFacts(const SummaryPeriod &period, const SummaryRecords &records,
                                 const QDate &today, const QTimeZone &zone)
{
    SummaryFacts f;
    f.period = period;
    f.includesToday = inPeriod(today, period);
    // Both ends count, hence the + 1. On 13 March the running month has 13 days; seen from April,
    // the same month has 31. The daily average divides by this number.
    f.daysCounted = int(period.first.daysTo(f.includesToday ? today : period.last)) + 1;
    QHash<QString, int> personCounts;
    QStringList personOrder;
    // Shared by the task and transaction passes, so a person's count combines both kinds of
    // record.
    auto countPersons = [&](const Json &record) {
        for (const QString &id : personIdsOf(record)) {
            if (!personCounts.contains(id))
                personOrder.append(id);
            personCounts[id] += 1;
        }
    };

    for (const Json &task : records.tasks) {
        if (!isActive(task))
            continue;
        const QString status = enumOf(field(task, "status"));
        if (status == QLatin1String("cancelled"))
            continue;
        const auto due = dueOf(task);
        // A completed task leaves the loop here whether or not it was finished in the period, so
        // it can't also count as open or overdue.
        if (status == QLatin1String("completed")) {
            const auto done = completedOn(task, zone);
            if (done && inPeriod(*done, period)) {
                f.doneTitles.append(titleOf(task));
                countPersons(task);
            }
            continue;
        }
        // There is no lower bound on the due date: a task due 20 February still counts as overdue
        // in March's review, though it is not among March's open titles. A task due today is not
        // overdue yet.
        if (due && *due <= period.last && *due < today)
            ++f.overdue;
        if (due && inPeriod(*due, period)) {
            f.openTitles.append(titleOf(task));
            countPersons(task);
        }
    }

    QHash<QString, double> expenseTotals, incomeTotals;
    QStringList expenseOrder, incomeOrder;
    QHash<QString, double> monthTotals;
    for (const Json &t : records.transactions) {
        if (!isActive(t))
            continue;
        const auto date = dateOf(field(t, "date"));
        if (!date || !inPeriod(*date, period))
            continue;
        const QString direction = enumOf(field(t, "direction"));
        if (direction == QLatin1String("transfer"))
            continue;
        // The direction decides between income and expense, so the sign of the stored amount is
        // dropped. A missing amount adds 0, but the transaction is still counted.
        const double amount = std::fabs(numberOf(field(t, "amount")).value_or(0));
        const QString category = categoryNameOf(t, records.categories);
        ++f.transactionCount;
        countPersons(t);
        if (direction == QLatin1String("income")) {
            f.income += amount;
            if (!incomeTotals.contains(category))
                incomeOrder.append(category);
            incomeTotals[category] += amount;
            continue;
        }
        // Whatever is neither a transfer nor income is booked as expense, including a record with
        // no direction.
        f.expense += amount;
        if (!expenseTotals.contains(category))
            expenseOrder.append(category);
        expenseTotals[category] += amount;
        // The key holds no year, which is enough because a day, month or year period lies within
        // one calendar year.
        monthTotals[QStringLiteral("%1月").arg(date->month())] += amount;
        // The strict comparison keeps the earliest record among equal amounts.
        if (!f.largestExpense || amount > f.largestExpense->amount) {
            const QString note = textOf(field(t, "description")).trimmed();
            f.largestExpense = AmountByName{note.isEmpty() ? category : note, amount};
        }
    }
    f.expenseByCategory = sortedTotals(expenseTotals, expenseOrder);
    f.incomeByCategory = sortedTotals(incomeTotals, incomeOrder);
    // Walking the months by number restores the calendar order the hash lacks; months without
    // spending are left out.
    if (period.kind == SummaryKind::Yearly)
        for (int m = 1; m <= 12; ++m) {
            const QString name = QStringLiteral("%1月").arg(m);
            if (monthTotals.contains(name))
                f.expenseByMonth.push_back({name, monthTotals.value(name)});
        }

    QHash<QString, QString> names;
    for (const Json &p : records.persons)
        names.insert(textOf(field(p, "id")), textOf(field(p, "name")).trimmed());
    // Ids are ranked before names are looked up; an id without a named person is then skipped
    // without disturbing the rest.
    std::stable_sort(personOrder.begin(), personOrder.end(),
                     [&](const QString &a, const QString &b) { return personCounts[a] > personCounts[b]; });
    for (const QString &id : personOrder) {
        const QString name = names.value(id);
        if (!name.isEmpty())
            f.persons.append(name);
    }
    return f;
}

// Builds five parts joined by line breaks: heading, tasks, money, persons and suggestion. Each
// part has wording for the case with nothing to report, so none is dropped.
QString composeSummary(const SummaryFacts &f)
{
    const QString when = periodWord(f);
    QStringList parts;
    const QString title = [&] {
        switch (f.period.kind) {
        case SummaryKind::Daily: return QStringLiteral("日省");
        case SummaryKind::Monthly: return QStringLiteral("月省");
        case SummaryKind::Yearly: return QStringLiteral("年省");
        }
        return QString();
    }();
    parts << periodLabel(f.period) + QStringLiteral(" · ") + title;

    // Tasks.
    QString tasks = QStringLiteral("【任务】");
    const int total = int(f.doneTitles.size() + f.openTitles.size());
    if (total == 0) {
        tasks += when + QStringLiteral("没有安排任务。");
    } else {
        // The titles are filled in by the last arg() call, so a title that itself contains "%1" is
        // not treated as a place marker.
        if (!f.doneTitles.isEmpty())
            tasks += when + QStringLiteral("完成了 %1 项任务：%2。").arg(f.doneTitles.size())
                                .arg(joinShown(f.doneTitles, kTitlesShown));
        else
            tasks += when + QStringLiteral("还没有完成的任务。");
        if (!f.openTitles.isEmpty())
            tasks += QStringLiteral("仍有 %1 项未完成：%2。").arg(f.openTitles.size())
                         .arg(joinShown(f.openTitles, kTitlesShown));
        // The rate covers tasks finished in the period plus open ones due in it: 3 done and 1 open
        // give 75%. Overdue tasks from before the period do not lower it.
        tasks += QStringLiteral("完成率 %1。").arg(percent(f.doneTitles.size(), total));
    }
    // Stands outside the branch above because older overdue tasks can exist even when the period
    // itself has no tasks.
    if (f.overdue > 0)
        tasks += QStringLiteral("有 %1 项任务已逾期。").arg(f.overdue);
    parts << tasks;

    // Money.
    QString money = QStringLiteral("【收支】");
    if (f.transactionCount == 0) {
        money += when + QStringLiteral("没有收支记录。");
    } else {
        money += when + QStringLiteral("共记账 %1 笔，收入 %2，支出 %3，结余 %4。")
                            .arg(f.transactionCount)
                            .arg(formatYuan(f.income), formatYuan(f.expense), formatYuan(f.income - f.expense));
        if (!f.expenseByCategory.empty()) {
            QStringList top;
            for (size_t i = 0; i < f.expenseByCategory.size() && i < size_t(kCategoriesShown); ++i) {
                const AmountByName &c = f.expenseByCategory[i];
                // The percentage is the share of all expense in the period, not of the categories
                // listed.
                top << QStringLiteral("%1 %2（%3）").arg(c.name, formatYuan(c.amount), percent(c.amount, f.expense));
            }
            money += QStringLiteral("支出最多的是 ") + top.join(QStringLiteral("、")) + QStringLiteral("。");
        }
        // The totals are sorted largest first, so the front entry is the main source of income.
        if (!f.incomeByCategory.empty())
            money += QStringLiteral("主要收入来自 %1 %2。")
                         .arg(f.incomeByCategory.front().name, formatYuan(f.incomeByCategory.front().amount));
        if (f.largestExpense && f.period.kind != SummaryKind::Daily)
            money += QStringLiteral("单笔最大支出：%1 %2。")
                         .arg(f.largestExpense->name, formatYuan(f.largestExpense->amount));
        // A month still running is averaged over the days so far: 1300 spent by 13 March gives
        // "¥100.00" a day.
        if (f.period.kind != SummaryKind::Daily && f.expense > 0 && f.daysCounted > 0)
            money += QStringLiteral("日均支出 %1。").arg(formatYuan(f.expense / f.daysCounted));
        // Filled for yearly periods only, so this also tests the kind. With a single month there
        // is nothing to compare; on a tie max_element returns the earlier month.
        if (f.expenseByMonth.size() > 1) {
            const auto top = std::max_element(f.expenseByMonth.begin(), f.expenseByMonth.end(),
                                              [](const AmountByName &a, const AmountByName &b) {
                                                  return a.amount < b.amount;
                                              });
            money += QStringLiteral("花钱最多的月份是 %1（%2）。").arg(top->name, formatYuan(top->amount));
        }
    }
    parts << money;

    // Persons.
    if (!f.persons.isEmpty())
        parts << QStringLiteral("【人脉】") + when + QStringLiteral("与 %1 有往来。").arg(joinShown(f.persons, kPersonsShown));
    else
        parts << QStringLiteral("【人脉】") + when + QStringLiteral("没有记录与他人的往来。");

    // Suggestion.
    QStringList advice;
    if (f.overdue > 0)
        advice << QStringLiteral("优先处理逾期任务，或重新安排截止日期");
    // Without any income this advice stays out, even though every expense then exceeds it.
    if (f.expense > f.income && f.income > 0)
        advice << QStringLiteral("支出超过收入 %1，留意非必要开销").arg(formatYuan(f.expense - f.income));
    // Tests for at least 80% in whole numbers, without rounding: 4 of 5 gives 20 >= 20 and passes,
    // 3 of 4 gives 15 >= 16 and fails.
    if (total > 0 && f.doneTitles.size() * 5 >= total * 4)
        advice << QStringLiteral("任务完成得很好，继续保持节奏");
    if (advice.isEmpty())
        advice << QStringLiteral("坚持记录，回顾时会更清楚自己的时间和钱花在了哪里");
    parts << QStringLiteral("【建议】") + advice.join(QStringLiteral("；")) + QStringLiteral("。");
    return parts.join(u'\n');
}

// Rounds amounts to cents so that sums of doubles such as 0.1 + 0.2 are sent as 0.3. The balance
// is rounded from the exact difference, not from the two rounded totals. Unlike the text, the
// category list here is complete.
Json summaryReply(const SummaryFacts &f, const QString &content, const char *source)
{
    Json categories = Json::array();
    for (const AmountByName &c : f.expenseByCategory)
        categories.push_back(Json{{"name", c.name.toStdString()}, {"amount", std::round(c.amount * 100) / 100}});
    return Json{{"content", content.toStdString()},
                {"kind", kindKey(f.period.kind)},
                {"period", periodLabel(f.period).toStdString()},
                {"source", source},
                {"stats",
                 Json{{"tasks_done", f.doneTitles.size()},
                      {"tasks_open", f.openTitles.size()},
                      {"tasks_overdue", f.overdue},
                      {"total_income", std::round(f.income * 100) / 100},
                      {"total_expense", std::round(f.expense * 100) / 100},
                      {"balance", std::round((f.income - f.expense) * 100) / 100},
                      {"transaction_count", f.transactionCount},
                      {"expense_by_category", categories}}}};
}

} // namespace logic
