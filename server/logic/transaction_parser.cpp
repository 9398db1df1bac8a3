/*
 * Turns a short sentence about spending or income into a transaction record using word lists and
 * position rules. The text is normalized once, and later positions refer to that form. Date
 * phrases and person names are found first and marked in a shared mask, which keeps the amount and
 * direction searches from starting inside them; category and account matching read the whole text.
 * The date phrases and the chosen amount are then cut out, and what remains becomes the note.
 * Fields that can't be determined are null, apart from the direction, which falls back to expense,
 * and the date, which is today when none is mentioned.
 */
#include "logic/transaction_parser.h"

#include "logic/category_keywords.h"
#include "logic/chinese_numbers.h"
#include "logic/date_phrases.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace logic {

namespace {

// QChar::isDigit would also accept digits of other scripts, which the position rules below do not
// expect.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Full-width digits, letters and signs typed with a Chinese input method.
QString normalized(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Full-width forms sit 0xFEE0 above their ASCII counterparts: 0xFF15 "５" becomes 0x35 "5".
        if (u >= 0xFF01 && u <= 0xFF5E && u != 0xFF0C && u != 0xFF1B && u != 0xFF1A)
            c = QChar(char16_t(u - 0xFEE0));  // ！..～ except ，；：
        else if (u == 0x3000)
            c = u' ';
        else if (u == 0xFFE5)
            c = u'¥';
    }
    return out.trimmed();
}

// The words looked for are views of string literals: no text is made per
// position tried.
bool startsAt(const QString &text, qsizetype pos, QStringView word)
{
    // `pos` may equal the text's length; the view is then empty and no word matches.
    return QStringView(text).mid(pos).startsWith(word, Qt::CaseInsensitive);
}

bool endsAt(const QString &text, qsizetype end, QStringView word)
{
    return end >= word.size() && QStringView(text).left(end).endsWith(word, Qt::CaseInsensitive);
}

// ---- persons -----------------------------------------------------------------

struct PersonHit {
    qsizetype start;
    qsizetype length;
    QString id;
};

std::vector<PersonHit> findPersons(const QString &text, const Json &persons)
{
    std::vector<std::pair<QString, QString>> names;  // name, id
    if (persons.is_array())
        for (const Json &p : persons) {
            const QString name = textOf(field(p, "name")).trimmed();
            const QString id = textOf(field(p, "id"));
            // A single character would match inside too many ordinary words, so names need at
            // least two.
            if (name.size() >= 2 && !id.isEmpty() && isActive(p))
                names.emplace_back(name, id);
        }
    // Longer names first, so "张三丰" is not read as "张三".
    std::stable_sort(names.begin(), names.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    std::vector<PersonHit> hits;
    std::vector<bool> taken(size_t(text.size()), false);
    for (const auto &[name, id] : names) {
        for (qsizetype from = 0;;) {
            const qsizetype at = text.indexOf(name, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            // Moves on by one character, so a hit rejected for overlapping does not hide a later
            // one.
            from = at + 1;
            if (std::any_of(taken.begin() + at, taken.begin() + at + name.size(), [](bool t) { return t; }))
                continue;
            std::fill(taken.begin() + at, taken.begin() + at + name.size(), true);
            hits.push_back({at, name.size(), id});
        }
    }
    // Hits were collected by name length; text order is restored so that the person mentioned
    // first becomes `person_id`.
    std::sort(hits.begin(), hits.end(), [](const PersonHit &a, const PersonHit &b) { return a.start < b.start; });
    return hits;
}

// ---- amount ------------------------------------------------------------------

struct AmountHit {
    qsizetype start;  // including a leading "¥" and a verb such as "花了"
    qsizetype end;    // including the unit ("元", "块钱", "块五毛")
    double value;
    bool marked;      // written with a currency sign or unit
};

// The first match wins, so "块钱" has to precede its prefix "块"; otherwise "钱" would be left behind
// in the note.
constexpr QStringView kUnitsAfter[] = {u"块钱", u"元钱", u"块", u"元", u"圆", u"RMB"};
// Longer verbs precede those they end with: "一共花了" has to be tried before "花了", and "一共" before
// "共".
constexpr QStringView kVerbsBefore[] = {
    u"一共花了", u"总共花了", u"花了", u"花费", u"用了", u"付了", u"付款", u"支付", u"消费",
    u"一共", u"总共", u"共计", u"合计", u"共", u"花"};
// A number followed by one of these counts things, not money.
const QString kCounters = QStringLiteral("个斤次天岁点号日月年人位件瓶杯份张本箱袋盒周折分楼层路线克台部只条双套碗顿笔趟晚间名辆支颗把公小星期%:");

// A number may open with the sign for ten, as in "十五", but not with larger units such as "百",
// which need a digit before them.
bool isAmountStart(QChar c)
{
    return isAsciiDigit(c) || chineseDigitValue(c) > 0 || c == u'十' || c == u'拾';
}

// Collects a run of number characters, rejects runs that are ordinals, times or model names, then
// widens the hit over a currency sign, unit, tenths digit and verb. A number with no sign or unit
// must pass further tests before it counts. `masked` has to be as long as `text`.
std::vector<AmountHit> findAmounts(const QString &text, const std::vector<bool> &masked)
{
    std::vector<AmountHit> hits;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (masked[size_t(i)] || !isAmountStart(text[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && !masked[size_t(j)]) {
            const QChar c = text[j];
            if (isNumberChar(c)) {
                ++j;
            } else if (c == u',' && j > i && isAsciiDigit(text[j - 1]) && j + 3 < n
                       && std::all_of(text.begin() + j + 1, text.begin() + j + 4, isAsciiDigit)
                       && (j + 4 >= n || !isAsciiDigit(text[j + 4]))) {
                // A comma joins the number only before exactly three digits: "1,234" is one token,
                // while "5,20" ends at the comma.
                ++j;
            } else if ((c == u'k' || c == u'K' || c == u'w' || c == u'W') && isAsciiDigit(text[j - 1])
                       && (j + 1 >= n || !isAsciiLetter(text[j + 1]))) {
                // "5k" and "2w" keep their suffix for numberValue; in "5kg" another letter
                // follows, so the "k" is left out.
                ++j;
            } else {
                break;
            }
        }
        // A point at the end is taken as the sentence's full stop, not as part of the number.
        while (j > i && text[j - 1] == u'.')
            --j;
        const qsizetype tokenEnd = j;
        const QStringView token = QStringView(text).mid(i, tokenEnd - i);
        // Moves on by at least one character, so an empty token can't stall the loop.
        i = std::max(tokenEnd, i + 1);

        auto value = numberValue(token);
        if (!value || *value <= 0)
            continue;
        // `i` has already moved on, so the start is recovered from the view, which points into
        // `text`.
        const qsizetype start = token.data() - text.data();
        const QChar before = start > 0 ? text[start - 1] : QChar();
        // "第3次", and the second half of "12:30" or "3/5".
        const bool afterDigitAndSign = start >= 2 && isAsciiDigit(text[start - 2])
                                       && (before == u':' || before == u'/');
        if (before == u'第' || afterDigitAndSign)
            continue;
        // "iPhone15", "Mate60": a short number stuck to a name is a model.
        if (isAsciiLetter(before) && !endsAt(text, start, u"RMB") && token.size() <= 2)
            continue;
        const bool hasAsciiDigit = std::any_of(token.begin(), token.end(), isAsciiDigit);
        const bool hasChineseDigit = std::any_of(token.begin(), token.end(),
                                                 [](QChar c) { return chineseDigitValue(c) > 0; });
        const bool hasUnit = std::any_of(token.begin(), token.end(),
                                         [](QChar c) { return chineseUnitValue(c) > 0; });

        // Currency sign before, unit after.
        qsizetype hitStart = start;
        bool marked = false;
        qsizetype k = start;
        // Allows spaces between sign and number, as in "¥ 50". `hitStart` moves only if a sign is
        // found.
        while (k > 0 && text[k - 1] == u' ')
            --k;
        if (k > 0 && (text[k - 1] == u'¥' || text[k - 1] == u'$')) {
            hitStart = k - 1;
            marked = true;
        } else if (endsAt(text, k, u"RMB")) {
            hitStart = k - 3;
            marked = true;
        }
        qsizetype hitEnd = tokenEnd;
        qsizetype after = tokenEnd;
        // "两百多", "一千余": about that much.
        if (after < n && (text[after] == u'多' || text[after] == u'余') && (hasUnit || hasAsciiDigit))
            hitEnd = ++after;
        while (after < n && text[after] == u' ')
            ++after;
        bool tenths = false;
        // Also runs when a sign was found before the number, so that the unit in "¥50元" is covered
        // by the hit and leaves the note.
        for (const QStringView u : kUnitsAfter) {
            if (startsAt(text, after, u)) {
                hitEnd = after + u.size();
                marked = true;
                break;
            }
        }
        if (!marked && after < n && (text[after] == u'毛' || text[after] == u'角')) {
            hitEnd = after + 1;
            if (hitEnd < n && text[hitEnd] == u'钱')
                ++hitEnd;
            marked = true;
            tenths = true;
        }
        if (tenths) {
            *value /= 10.0;
        } else if (marked && hitEnd < n && hitEnd > tokenEnd) {
            // "三块五", "5块5毛": one more digit counts tenths.
            const QChar d = text[hitEnd];
            // For "三块五" the value 3 gains 5 / 10 and becomes 3.5. The digit must stand alone and
            // lie outside dates and names, so a longer number after the unit is not taken for
            // tenths.
            const int digit = isAsciiDigit(d) ? d.digitValue() : chineseDigitValue(d);
            const bool alone = hitEnd + 1 >= n || !isNumberChar(text[hitEnd + 1]);
            if (digit > 0 && alone && !masked[size_t(hitEnd)]) {
                *value += digit / 10.0;
                hitEnd += 1;
                if (hitEnd < n && (text[hitEnd] == u'毛' || text[hitEnd] == u'角'))
                    hitEnd += 1;
                if (hitEnd < n && text[hitEnd] == u'钱')
                    hitEnd += 1;
            }
        }
        if (!marked) {
            // A bare number needs an ASCII digit, or a Chinese digit together with a unit: "两百"
            // passes, while "一" or "十" alone does not.
            if (!hasAsciiDigit && !(hasChineseDigit && hasUnit))
                continue;  // "一起", "十字路口"
            if (after < n && kCounters.contains(text[after]))
                continue;  // "3斤", "两张", "十点"
            if (after < n && isAsciiLetter(text[after]))
                continue;  // "5G"
        }
        // A verb such as "花了" belongs to the amount.
        for (const QStringView v : kVerbsBefore) {
            // Widens only the span, so that cutting "花了50元" from the note takes the verb along;
            // the value is unaffected.
            if (endsAt(text, hitStart, v)) {
                hitStart -= v.size();
                break;
            }
        }
        hits.push_back({hitStart, hitEnd, std::round(*value * 100.0) / 100.0, marked});
        // Continues behind the unit and tenths, so the "五" of "三块五" is not read again as a number.
        i = std::max(i, hitEnd);
    }
    return hits;
}

// ---- direction ---------------------------------------------------------------

struct DirectionWord {
    QStringView word;
    int income;   // weight towards income
    int expense;  // weight towards expense
};

// Single-character spending verbs weigh 1 and more specific words 2, so "买" alongside "报销" still
// reads as income. Table order does not matter, because the longest match at a position wins:
// "借给我" (income) beats "借给" (expense).
constexpr DirectionWord kDirectionWords[] = {
    {u"工资", 2, 0}, {u"薪水", 2, 0}, {u"薪资", 2, 0}, {u"月薪", 2, 0}, {u"收入", 2, 0},
    {u"收到", 2, 0}, {u"收款", 2, 0}, {u"进账", 2, 0}, {u"到账", 2, 0}, {u"入账", 2, 0},
    {u"奖金", 2, 0}, {u"年终奖", 2, 0}, {u"绩效", 2, 0}, {u"提成", 2, 0}, {u"分红", 2, 0},
    {u"利息", 2, 0}, {u"收益", 2, 0}, {u"报销", 2, 0}, {u"退款", 2, 0}, {u"退钱", 2, 0},
    {u"返现", 2, 0}, {u"中奖", 2, 0}, {u"赚", 2, 0}, {u"卖了", 2, 0}, {u"卖掉", 2, 0},
    {u"卖出", 2, 0}, {u"兼职", 2, 0}, {u"稿费", 2, 0}, {u"外快", 2, 0}, {u"收红包", 2, 0},
    {u"抢红包", 2, 0}, {u"领红包", 2, 0}, {u"收房租", 2, 0}, {u"收租", 2, 0}, {u"还我", 2, 0},
    {u"还给我", 2, 0}, {u"借给我", 2, 0}, {u"转给我", 2, 0}, {u"发给我", 2, 0}, {u"给我发", 2, 0},
    {u"给我转", 2, 0}, {u"给我的红包", 2, 0}, {u"加班费", 2, 0}, {u"补贴", 2, 0}, {u"津贴", 2, 0},
    {u"发红包", 0, 2}, {u"包红包", 0, 2}, {u"随礼", 0, 2}, {u"随份子", 0, 2}, {u"份子钱", 0, 2},
    {u"借给", 0, 2}, {u"还款", 0, 2}, {u"还信用卡", 0, 2}, {u"还房贷", 0, 2}, {u"还花呗", 0, 2},
    {u"交", 0, 1}, {u"缴", 0, 1}, {u"付", 0, 1}, {u"买", 0, 1}, {u"花", 0, 1}, {u"请", 0, 1},
};

QString directionOf(const QString &text, const std::vector<bool> &masked)
{
    int income = 0;
    int expense = 0;
    for (qsizetype i = 0; i < text.size();) {
        const DirectionWord *best = nullptr;
        qsizetype bestLength = 0;
        // Comparing the first character is a cheap filter before the full word comparison.
        const QChar first = text[i].toCaseFolded();
        if (!masked[size_t(i)])
            for (const DirectionWord &w : kDirectionWords) {
                if (w.word.front().toCaseFolded() == first && w.word.size() > bestLength
                    && startsAt(text, i, w.word)) {
                    best = &w;
                    bestLength = w.word.size();
                }
            }
        if (!best) {
            ++i;
            continue;
        }
        income += best->income;
        expense += best->expense;
        // Skips the whole word, so the "花" inside "还花呗" is not counted a second time.
        i += bestLength;
    }
    // A tie reads as expense, and so does a text with none of the words.
    return income > expense ? QStringLiteral("income") : QStringLiteral("expense");
}

// ---- account -----------------------------------------------------------------

QString accountIdOf(const QString &text, const Json &accounts)
{
    static const QStringList kPaymentWords = {QStringLiteral("微信"), QStringLiteral("支付宝"),
                                              QStringLiteral("现金"), QStringLiteral("信用卡"),
                                              QStringLiteral("花呗"), QStringLiteral("银行卡")};
    if (!accounts.is_array())
        return {};
    QString bestId;
    qsizetype bestScore = 0;
    for (const Json &a : accounts) {
        const QString name = textOf(field(a, "name")).trimmed();
        const QString id = textOf(field(a, "id"));
        if (name.isEmpty() || id.isEmpty() || !isActive(a))
            continue;
        qsizetype score = 0;
        // A full account name scores 10 per character. A payment word shared by text and name
        // scores one less than its own length would: for "微信" in the text, an account called "微信"
        // gets 20 and "微信零钱" gets 19.
        if (name.size() >= 2 && text.contains(name, Qt::CaseInsensitive))
            score = name.size() * 10;
        for (const QString &word : kPaymentWords)
            if (text.contains(word) && name.contains(word))
                score = std::max(score, word.size() * 10 - 1);
        // Strictly greater, so the earlier account wins a tie and one that scores 0 is not chosen.
        if (score > bestScore) {
            bestScore = score;
            bestId = id;
        }
    }
    return bestId;
}

// ---- note --------------------------------------------------------------------

QString noteOf(const QString &text, const std::vector<std::pair<qsizetype, qsizetype>> &cuts)
{
    // Flags per character let cuts overlap or come in any order without shifting each other's
    // positions.
    std::vector<bool> removed(size_t(text.size()), false);
    for (const auto &[start, end] : cuts)
        std::fill(removed.begin() + start, removed.begin() + end, true);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A removed stretch leaves at most one space, and none at the beginning.
        if (!removed[size_t(i)])
            out.append(text[i]);
        else if (!out.isEmpty() && !out.endsWith(u' '))
            out.append(u' ');
    }
    // "的" is trimmed at the front only: cutting the date from "昨天的午饭" leaves "的午饭", which becomes
    // "午饭", while a note ending in "的" keeps it.
    static const QString kTrim = QStringLiteral(" ,.;:!?~-，。；：！？、…的");
    static const QString kTrimEnd = QStringLiteral(" ,.;:!?~-，。；：！？、…");
    qsizetype a = 0;
    qsizetype b = out.size();
    while (a < b && kTrim.contains(out[a]))
        ++a;
    while (b > a && kTrimEnd.contains(out[b - 1]))
        --b;
    out = out.mid(a, b - a);
    // A cut between two Chinese characters leaves no gap.
    QString compact;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == u' ' && i > 0 && i + 1 < out.size() && out[i - 1].unicode() > 0x2E7F
            && out[i + 1].unicode() > 0x2E7F)
            continue;
        // Spaces typed around a cut collapse into one: "Apple 30元 store" becomes "Apple store".
        if (out[i] == u' ' && compact.endsWith(u' '))
            continue;
        compact.append(out[i]);
    }
    return compact;
}

} // namespace

Json parseTransactionText(const QString &input, const ParseContext &context)
{
    const QString text = normalized(input);
    const QDate today = context.today.isValid() ? context.today : QDate::currentDate();
    std::vector<bool> masked(size_t(text.size()), false);

    const std::vector<DatePhrase> dates = findDatePhrases(text, today);
    // Masked before amounts are searched, so that the digits of "3月5日" are not taken for money.
    for (const DatePhrase &d : dates)
        std::fill(masked.begin() + d.start, masked.begin() + d.start + d.length, true);
    const std::vector<PersonHit> persons = findPersons(text, context.persons);
    for (const PersonHit &p : persons)
        std::fill(masked.begin() + p.start, masked.begin() + p.start + p.length, true);

    const std::vector<AmountHit> amounts = findAmounts(text, masked);
    // A later unmarked number does not replace a marked one: in "运费12元 编号3456" the 12 stays. The
    // pointer refers into `amounts`, which must not change while it is used.
    const AmountHit *amount = nullptr;
    // The last amount, preferring those written with a unit or sign.
    for (const AmountHit &a : amounts)
        if (!amount || a.marked || !amount->marked)
            amount = &a;

    // Determined before the category, because matchCategory takes the direction as an argument.
    const QString direction = directionOf(text, masked);
    const CategoryMatch category = matchCategory(text, direction, context.categories);
    const QString accountId = accountIdOf(text, context.accounts);

    Json personIds = Json::array();
    // A person named twice yields one id, at the place of the first mention.
    QStringList seen;
    for (const PersonHit &p : persons)
        if (!seen.contains(p.id)) {
            seen.append(p.id);
            personIds.push_back(p.id.toStdString());
        }

    Json date = dateText(today);
    if (!dates.empty()) {
        // The first phrase with a usable date wins. If phrases were found but none gives a date,
        // the result is null and not today, so an unusable date is not silently replaced.
        const auto firstValid = std::find_if(dates.begin(), dates.end(),
                                             [](const DatePhrase &d) { return d.date.has_value(); });
        date = firstValid != dates.end() ? Json(dateText(*firstValid->date)) : Json(nullptr);
    }

    // Person names and amounts that were not chosen stay in the note.
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    for (const DatePhrase &d : dates)
        cuts.emplace_back(d.start, d.start + d.length);
    if (amount)
        cuts.emplace_back(amount->start, amount->end);

    Json out = Json::object();
    out["amount"] = amount ? Json(amount->value) : Json(nullptr);
    out["direction"] = direction.toStdString();
    out["category_id"] = category.category ? field(*category.category, "id") : Json(nullptr);
    out["category"] = category.category ? field(*category.category, "name") : Json(nullptr);
    out["person_ids"] = personIds;
    out["person_id"] = personIds.empty() ? Json(nullptr) : personIds.front();
    out["account_id"] = accountId.isEmpty() ? Json(nullptr) : Json(accountId.toStdString());
    out["date"] = date;
    out["note"] = noteOf(text, cuts).toStdString();
    out["source"] = "rule";
    return out;
}

} // namespace logic
