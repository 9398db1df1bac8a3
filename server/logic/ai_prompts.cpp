/*
 * Builds the prompts for two uses of a chat model, turning a line of bookkeeping text into a
 * record and writing a review of a period, and reads the answers. The parse prompt offers ids from
 * a ParseContext, and readAiParseReply checks the returned ids against the context it is given, so
 * both calls need the same one. Ids that are unknown or inactive there do not reach the result.
 * Replies are free text, so both readers strip a code fence first and return nothing when no
 * usable content remains.
 */
#include "logic/ai_prompts.h"

#include "http/json.h"

#include "logic/category_tree.h"

#include <cmath>

namespace logic {

namespace {

// Ten times the 400 characters the summary prompt asks for; it bounds a reply that ignores that
// request.
constexpr qsizetype kMaxSummaryLength = 4000;

// Drops the whole opening fence line, including a language tag, and then the closing backticks if
// they end the text. A fence with no line break after it leaves nothing.
QString withoutCodeFence(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1String("```"))) {
        const qsizetype firstLine = text.indexOf(u'\n');
        text = firstLine < 0 ? QString() : text.mid(firstLine + 1);
        if (text.endsWith(QLatin1String("```")))
            text.chop(3);
    }
    return text.trimmed();
}

// Takes the span from the first "{" to the last "}", so chatter around the object does no harm:
// 'Result: {"a":1} done' yields {"a":1}. Two separate objects fall into one span, which is not
// valid JSON, and yield nothing.
std::optional<Json> firstJsonObject(const QString &content)
{
    const QString text = withoutCodeFence(content);
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    // A missing "}" gives close = -1, which the second test covers.
    if (open < 0 || close <= open)
        return std::nullopt;
    Json parsed = srv::parseJson(text.mid(open, close - open + 1).toStdString());
    if (!parsed.is_object())
        return std::nullopt;
    return parsed;
}

// Prefers the id, but only if its category is active and has the wanted direction; otherwise the
// name is tried under the same two conditions. A match by name is returned as a pointer into
// categories, so it must not outlive that array.
const Json *categoryFor(const Json &answer, const QString &direction, const Json &categories)
{
    const QString id = textOf(field(answer, "category_id")).trimmed();
    if (!id.isEmpty())
        if (const Json *c = findCategory(categories, id); c && isActive(*c)
            && enumOf(field(*c, "direction")) == direction)
            return c;
    // A category named instead: a subcategory before a top-level one.
    const QString name = textOf(field(answer, "category")).trimmed();
    if (name.isEmpty() || !categories.is_array())
        return nullptr;
    const Json *found = nullptr;
    for (const Json &c : categories) {
        if (!isActive(c) || enumOf(field(c, "direction")) != direction || textOf(field(c, "name")) != name)
            continue;
        // The first match stands until one with a parent replaces it. Among several subcategories
        // of the same name, the last in the list is returned.
        if (!found || !textOf(field(c, "parent_id")).isEmpty())
            found = &c;
    }
    return found;
}

bool hasId(const Json &records, const QString &id)
{
    if (!records.is_array() || id.isEmpty())
        return false;
    for (const Json &r : records)
        if (textOf(field(r, "id")) == id && isActive(r))
            return true;
    return false;
}

// Only the stored name is trimmed, so the caller's name must match without outer spaces. Of
// several active persons with that name, the first is taken.
QString personIdByName(const Json &persons, const QString &name)
{
    if (!persons.is_array())
        return {};
    for (const Json &p : persons)
        if (textOf(field(p, "name")).trimmed() == name && isActive(p))
            return textOf(field(p, "id"));
    return {};
}

QString listLine(const QString &label, const QStringList &items)
{
    return label + (items.isEmpty() ? QStringLiteral("无") : items.join(QStringLiteral("；")));
}

} // namespace

QString parseSystemPrompt()
{
    // The field names requested here are the ones readAiParseReply looks up, so change both
    // together. The reader also accepts a "category" name, which this text does not ask for.
    return QStringLiteral(
        "你是记账助手。把用户的一句中文记账内容解析为 JSON 对象，只输出 JSON，不要解释。"
        "字段：amount（正数，元，没有则为 null），direction（\"expense\" 或 \"income\"，默认 \"expense\"），"
        "category_id（从给出的收支项目中选择，与 direction 一致，无法判断则为 null），"
        "person_ids（文中提到的人的 id 列表），account_id（文中提到的账户 id，没有则为 null），"
        "date（\"yyyy-MM-dd\"，按给出的今天换算“昨天”“上周五”等，没有则为今天），"
        "note（去掉金额和日期后的简短备注）。");
}

QString parseUserPrompt(const QString &text, const ParseContext &context)
{
    QStringList categories;
    if (context.categories.is_array())
        for (const Json &c : context.categories) {
            if (!isActive(c))
                continue;
            const Json *top = topLevelCategory(context.categories, c);
            QString name = textOf(field(c, "name"));
            // Comparing addresses works because c is a reference into the same array. A
            // subcategory gets its top-level name in front, as in "餐饮 · 午餐", so that equal names
            // under different parents can be told apart.
            if (top != &c)
                name = textOf(field(*top, "name")) + QStringLiteral(" · ") + name;
            categories << QStringLiteral("%1=%2(%3)").arg(textOf(field(c, "id")), name,
                                                         enumOf(field(c, "direction")));
        }
    QStringList persons;
    if (context.persons.is_array())
        for (const Json &p : context.persons) {
            const QString name = textOf(field(p, "name")).trimmed();
            // Lists only persons whose name occurs in the text, which keeps all others out of the
            // prompt. A one-character name is passed over because it would also match inside
            // ordinary words.
            if (name.size() >= 2 && isActive(p) && text.contains(name))
                persons << QStringLiteral("%1=%2").arg(textOf(field(p, "id")), name);
        }
    QStringList accounts;
    if (context.accounts.is_array())
        for (const Json &a : context.accounts)
            if (isActive(a))
                accounts << QStringLiteral("%1=%2").arg(textOf(field(a, "id")), textOf(field(a, "name")));
    return QStringList{QStringLiteral("今天：") + context.today.toString(QStringLiteral("yyyy-MM-dd")),
                       listLine(QStringLiteral("收支项目："), categories),
                       listLine(QStringLiteral("人："), persons),
                       listLine(QStringLiteral("账户："), accounts),
                       QStringLiteral("记账内容：") + text}
        .join(u'\n');
}

std::optional<Json> readAiParseReply(const QString &content, const ParseContext &context)
{
    const auto answer = firstJsonObject(content);
    if (!answer)
        return std::nullopt;
    // Anything but "income", a missing value included, counts as expense, matching the default
    // stated in the prompt.
    const QString direction =
        enumOf(field(*answer, "direction")) == QLatin1String("income") ? QStringLiteral("income")
                                                                       : QStringLiteral("expense");
    Json amount = nullptr;
    // An amount outside the range stays null instead of failing the whole reply. Accepted ones are
    // rounded to two decimals: 12.346 becomes 1234.6, then 1235, then 12.35.
    if (const auto value = numberOf(field(*answer, "amount")); value && *value > 0 && *value < 1e12)
        amount = std::round(*value * 100.0) / 100.0;
    const Json *category = categoryFor(*answer, direction, context.categories);
    // Either an amount or a recognised category is enough to go on; the one that is missing stays
    // null in the result.
    if (amount.is_null() && !category)
        return std::nullopt;

    Json personIds = Json::array();
    QStringList seen;
    for (const QString &entry : textListOf(field(*answer, "person_ids"))) {
        // An entry that is no known id is tried as a name, and seen then compares the resulting
        // ids, so a person given once by id and once by name is listed once. Order is kept, which
        // makes the first one person_id below.
        QString id = hasId(context.persons, entry) ? entry : personIdByName(context.persons, entry);
        if (!id.isEmpty() && !seen.contains(id)) {
            seen << id;
            personIds.push_back(id.toStdString());
        }
    }
    const QString accountId = textOf(field(*answer, "account_id")).trimmed();
    // Used when the answer has no readable date; an invalid context date falls back to the
    // system's current day.
    const QDate today = context.today.isValid() ? context.today : QDate::currentDate();
    const auto date = dateOf(field(*answer, "date"));

    // The same keys are written whatever was recognised, with null for gaps, so a consumer need
    // not test for their presence. Category id and name are copied from the stored record, not
    // from the model's answer.
    Json out = Json::object();
    out["amount"] = amount;
    out["direction"] = direction.toStdString();
    out["category_id"] = category ? field(*category, "id") : Json(nullptr);
    out["category"] = category ? field(*category, "name") : Json(nullptr);
    out["person_ids"] = personIds;
    out["person_id"] = personIds.empty() ? Json(nullptr) : personIds.front();
    out["account_id"] = hasId(context.accounts, accountId) ? Json(accountId.toStdString()) : Json(nullptr);
    out["date"] = dateText(date ? *date : today);
    // Trimmed before the cut, so leading blanks do not use up the 200 characters.
    out["note"] = textOf(field(*answer, "note")).trimmed().left(200).toStdString();
    out["source"] = "ai";
    return out;
}

QString summarySystemPrompt()
{
    return QStringLiteral(
        "你是一位温和、务实的个人生活助理。根据用户给出的一段时间内的任务、收支和人际往来数据，"
        "用中文写一段回顾：先概括，再分别谈任务、收支和人脉，最后给出一两条具体建议。"
        "只使用给出的数字，不要编造；金额用“¥”并保留两位小数；不超过 400 字，不用 Markdown 标题。");
}

QString summaryUserPrompt(const SummaryFacts &f)
{
    QStringList lines;
    lines << QStringLiteral("时间段：") + periodLabel(f.period);
    // The titles are inserted by the last arg() call, so a "%1" inside a title is not replaced by
    // a later one.
    lines << QStringLiteral("已完成任务（%1 项）：%2").arg(f.doneTitles.size()).arg(f.doneTitles.join(QStringLiteral("、")));
    lines << QStringLiteral("未完成任务（%1 项）：%2").arg(f.openTitles.size()).arg(f.openTitles.join(QStringLiteral("、")));
    lines << QStringLiteral("逾期任务：%1 项").arg(f.overdue);
    // The count takes %1; the amounts then fill %2 to %4 in a single call. Income 100 and expense
    // 30 give a balance of 70, computed here because the system prompt tells the model to use only
    // the numbers given.
    lines << QStringLiteral("记账 %1 笔；收入 %2；支出 %3；结余 %4")
                 .arg(f.transactionCount)
                 .arg(formatYuan(f.income), formatYuan(f.expense), formatYuan(f.income - f.expense));
    QStringList expense;
    for (const AmountByName &c : f.expenseByCategory)
        expense << c.name + QStringLiteral(" ") + formatYuan(c.amount);
    lines << QStringLiteral("支出分类：") + expense.join(QStringLiteral("、"));
    QStringList income;
    for (const AmountByName &c : f.incomeByCategory)
        income << c.name + QStringLiteral(" ") + formatYuan(c.amount);
    lines << QStringLiteral("收入分类：") + income.join(QStringLiteral("、"));
    // This line and the monthly one are left out when there is no data, whereas the two category
    // lines are written even when empty.
    if (f.largestExpense)
        lines << QStringLiteral("单笔最大支出：%1 %2").arg(f.largestExpense->name, formatYuan(f.largestExpense->amount));
    QStringList months;
    for (const AmountByName &m : f.expenseByMonth)
        months << m.name + QStringLiteral(" ") + formatYuan(m.amount);
    if (!months.isEmpty())
        lines << QStringLiteral("每月支出：") + months.join(QStringLiteral("、"));
    lines << QStringLiteral("有往来的人：") + f.persons.join(QStringLiteral("、"));
    return lines.join(u'\n');
}

std::optional<QString> readAiSummaryReply(const QString &content)
{
    // The second trim is needed because the cut can leave blanks at the new end.
    const QString text = withoutCodeFence(content).left(kMaxSummaryLength).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace logic
