/*
 * Holds the rules of the transaction form as functions over a State value. A State starts from
 * newState() or fromRecord(), is changed by the switch, choose, tag and recognition functions, is
 * checked by validate(), and leaves through toFields(). The direction governs the rest: a transfer
 * has a target account and no category, while income and expense have a category and no target.
 * Categories form a flat list linked by parent ids, which the lookups search each time.
 */
#include "screens/money/transaction_form_logic.h"

#include <QRegularExpression>

#include <cmath>

namespace TransactionFormLogic {

namespace {

// Anything but an array gives an empty list, and empty entries are dropped.
QStringList textList(const Json &value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    for (const Json &v : value) {
        const QString s = jStr(v);
        if (!s.isEmpty())
            out << s;
    }
    return out;
}

// The pointer leads into the caller's list and is valid only while that list lives and is not
// changed. Null means an empty or unknown id.
const TransactionCategory *findCategory(const QList<TransactionCategory> &all, const QString &id)
{
    if (id.isEmpty())
        return nullptr;
    for (const TransactionCategory &c : all) {
        if (c.id() == id)
            return &c;
    }
    return nullptr;
}

// Whatever is not income or transfer counts as expense, an empty value included, so the State
// holds one of three known words.
QString directionOf(const QString &value)
{
    if (value == QLatin1String("income") || value == QLatin1String("transfer"))
        return value;
    return QStringLiteral("expense");
}

} // namespace

State newState(QDate today)
{
    State s;
    s.date = today;
    return s;
}

// Fills the form from a stored record and replaces unusable values: a bad date becomes today, a
// bad amount an empty text.
State fromRecord(const Transaction &t, QDate today)
{
    State s;
    s.direction = directionOf(jStr(t.value("direction")));
    const double amount = t.amount();
    // 12.5 becomes "12.50". Zero, negative and non-finite amounts give an empty field, which
    // validate() then reports.
    s.amountText = amount > 0 && std::isfinite(amount) ? QString::number(amount, 'f', 2) : QString();
    s.note = t.description();
    // The first ten characters are the date part, so "2024-03-05T08:30:00" reads as 2024-03-05.
    const QDate date = QDate::fromString(jStr(t.value("date")).left(10), Qt::ISODate);
    s.date = date.isValid() ? date : today;
    s.categoryId = jStr(t.value("category_id"));
    s.accountId = jStr(t.value("account_id"));
    s.targetAccountId = jStr(t.value("target_account_id"));
    s.personIds = textList(t.value("person_ids"));
    // The single person_id counts only when the list holds nobody.
    if (s.personIds.isEmpty()) {
        const QString one = jStr(t.value("person_id"));
        if (!one.isEmpty())
            s.personIds << one;
    }
    // Tags may come as one text or as an array. A text is split at commas and semicolons, both
    // ASCII and full-width, so "a，b; c" gives three tags and empty pieces are dropped.
    const Json &tags = t.value("tags");
    if (tags.is_string()) {
        const QString text = jStr(tags).trimmed();
        if (!text.isEmpty()) {
            static const QRegularExpression separators(QStringLiteral("[，,;；]"));
            for (const QString &piece : text.split(separators)) {
                const QString tag = piece.trimmed();
                if (!tag.isEmpty())
                    s.tags << tag;
            }
        }
    } else if (tags.is_array()) {
        for (const Json &v : tags)
            s.tags << jStr(v);
    }
    return s;
}

void switchDirection(State &state, const QString &direction, const QList<TransactionCategory> &categories)
{
    state.direction = directionOf(direction);
    // A category belongs to one direction, so the old choice is not carried over. Leaving a
    // transfer also clears the target account, and the new direction starts with its default
    // category.
    state.categoryId.clear();
    if (state.direction != QLatin1String("transfer")) {
        state.targetAccountId.clear();
        state.categoryId = defaultCategory(categories, state.direction);
    }
}

// Keeps a transfer from pointing at its own source: when the new account is the present target,
// the target is cleared and must be chosen again.
void chooseAccount(State &state, const QString &accountId)
{
    state.accountId = accountId;
    if (state.targetAccountId == accountId)
        state.targetAccountId.clear();
}

// False means that nothing was added, because the text was blank or the tag is already there. The
// comparison respects case.
bool addTag(State &state, const QString &text)
{
    const QString tag = text.trimmed();
    if (tag.isEmpty() || state.tags.contains(tag))
        return false;
    state.tags << tag;
    return true;
}

std::optional<qint64> parseAmountCents(const QString &text)
{
    // Accepts 1 to 13 digits and at most two decimals: "12", "12." and "12.5" pass, while "-5",
    // "1,000" and "1.234" do not. The limit of 13 digits keeps the cents far inside qint64.
    static const QRegularExpression plain(QStringLiteral("^(\\d{1,13})(?:\\.(\\d{0,2}))?$"));
    const QRegularExpressionMatch m = plain.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 yuan = m.captured(1).toLongLong();
    QString fraction = m.captured(2);
    // Pads on the right so that "12.5" means 1250 cents and not 1205. The amount is built from
    // whole numbers, without the rounding of a double.
    while (fraction.size() < 2)
        fraction += QLatin1Char('0');
    const qint64 cents = yuan * 100 + fraction.toLongLong();
    if (cents <= 0)
        return std::nullopt;
    return cents;
}

// Checks every field without stopping at the first problem, so several messages can appear
// together. A transfer needs a target instead of a category, and its account message speaks of the
// paying side.
Validation validate(const State &state)
{
    Validation v;
    if (!parseAmountCents(state.amountText))
        v.amount = kBadAmount;
    const bool transfer = state.direction == QLatin1String("transfer");
    if (!transfer && state.categoryId.isEmpty())
        v.category = QStringLiteral("请选择收支项目");
    if (state.accountId.isEmpty())
        v.account = transfer ? QStringLiteral("请选择转出账户") : QStringLiteral("请选择收支账户");
    if (transfer && state.targetAccountId.isEmpty())
        v.target = QStringLiteral("请选择转入账户");
    return v;
}

QList<TransactionCategory> topLevel(const QList<TransactionCategory> &all, const QString &direction)
{
    // Any direction other than expense selects the income categories. The order of the list is
    // kept, which defaultCategory() depends on.
    const QString wanted = direction == QLatin1String("expense") ? QStringLiteral("expense")
                                                                 : QStringLiteral("income");
    QList<TransactionCategory> out;
    for (const TransactionCategory &c : all) {
        if (!c.parentId() && c.direction() == wanted)
            out << c;
    }
    return out;
}

QList<TransactionCategory> childrenOf(const QList<TransactionCategory> &all, const QString &parentId)
{
    QList<TransactionCategory> out;
    for (const TransactionCategory &c : all) {
        if (c.parentId() == parentId)
            out << c;
    }
    return out;
}

// Takes the first child of the first top-level category, or that category itself when it has no
// children. The result is empty for a transfer or when the direction has no categories.
QString defaultCategory(const QList<TransactionCategory> &all, const QString &direction)
{
    if (direction == QLatin1String("transfer"))
        return {};
    const QList<TransactionCategory> tops = topLevel(all, direction);
    if (tops.isEmpty())
        return {};
    const QList<TransactionCategory> children = childrenOf(all, tops.first().id());
    return children.isEmpty() ? tops.first().id() : children.first().id();
}

// A child is shown as "parent · child". If its parent is not in the list the child's own name
// stands alone, and an unknown id gives an empty text.
QString categoryDisplayName(const QList<TransactionCategory> &all, const QString &categoryId)
{
    const TransactionCategory *c = findCategory(all, categoryId);
    if (!c)
        return {};
    if (const auto parent = c->parentId()) {
        if (const TransactionCategory *p = findCategory(all, *parent))
            return p->name() + QStringLiteral(" · ") + c->name();
    }
    return c->name();
}

// Derives the type from the name of the top-level category, so a child of 医疗 counts as "business"
// whatever its own name is. Income and unknown categories give "daily".
QString legacyType(const QString &direction, const QString &categoryId, const QList<TransactionCategory> &all)
{
    if (direction == QLatin1String("transfer"))
        return QStringLiteral("transfer");
    if (direction == QLatin1String("income"))
        return QStringLiteral("daily");
    const TransactionCategory *c = findCategory(all, categoryId);
    if (!c)
        return QStringLiteral("daily");
    QString name = c->name();
    if (const auto parent = c->parentId()) {
        const TransactionCategory *p = findCategory(all, *parent);
        // A child whose parent cannot be found gets an empty name and falls through to "daily";
        // its own name is not used.
        name = p ? p->name() : QString();
    }
    if (name == u"人情" || name == u"娱乐")
        return QStringLiteral("social");
    if (name == u"医疗" || name == u"教育")
        return QStringLiteral("business");
    if (name == u"其他")
        return QStringLiteral("other");
    return QStringLiteral("daily");
}

// Merges a recognition reply into the form. A field that is missing, malformed or unknown leaves
// the present value in place. The direction must be handled first, because the category and
// account checks below compare with it.
void applyAiReading(State &state, const Json &reply, const Known &known)
{
    if (!reply.is_object())
        return;
    const auto field = [&reply](const char *key) -> const Json & {
        // A static null value, so that the lambda can return a reference for a missing key too.
        static const Json none;
        const auto it = reply.find(key);
        return it == reply.end() ? none : *it;
    };
    const QString direction = jStr(field("direction"));
    // Transfer is not taken from a reply; without income or expense the form keeps its direction.
    // The default category set here remains when the reply's own category is refused below.
    if (direction == QLatin1String("income") || direction == QLatin1String("expense")) {
        state.direction = direction;
        state.targetAccountId.clear();
        state.categoryId = defaultCategory(known.categories, direction);
    }
    const Json &amount = field("amount");
    if (amount.is_number()) {
        const double value = amount.get<double>();
        // The upper limit keeps value * 100 within qint64 for llround().
        if (std::isfinite(value) && value > 0 && value < 1e13) {
            // Rounds to whole cents first: 19.999 becomes "20.00", while 0.004 becomes 0 cents and
            // is ignored.
            const qint64 cents = qint64(std::llround(value * 100.0));
            if (cents > 0)
                state.amountText = QString::number(double(cents) / 100.0, 'f', 2);
        }
    }
    // A category counts only when it belongs to the form's direction (its
    // own or its parent's).
    const QString categoryId = jStr(field("category_id"));
    if (!categoryId.isEmpty() && state.direction != QLatin1String("transfer")) {
        if (const TransactionCategory *c = findCategory(known.categories, categoryId)) {
            QString dir = c->direction();
            // For a child the parent's direction decides, and its own is used only when the parent
            // is not found.
            if (const auto parent = c->parentId()) {
                if (const TransactionCategory *p = findCategory(known.categories, *parent))
                    dir = p->direction();
            }
            if (dir == state.direction)
                state.categoryId = categoryId;
        }
    }
    // Unknown and repeated ids are dropped. What remains replaces the form's persons as a whole,
    // but an empty result leaves them as they were.
    QStringList persons;
    for (const QString &id : textList(field("person_ids"))) {
        if (known.persons.contains(id) && !persons.contains(id))
            persons << id;
    }
    if (!persons.isEmpty())
        state.personIds = persons;
    const QString accountId = jStr(field("account_id"));
    if (!accountId.isEmpty()) {
        for (const Account &a : known.accounts) {
            if (a.id() != accountId)
                continue;
            const bool iou = a.accountType() == QLatin1String("iou");
            // An "iou" account is accepted only for a transfer; otherwise the account already in
            // the form stays.
            if (!iou || state.direction == QLatin1String("transfer")) {
                state.accountId = accountId;
                // The same rule as in chooseAccount(): source and target must differ.
                if (state.targetAccountId == accountId)
                    state.targetAccountId.clear();
            }
            break;
        }
    }
    const QString dateText = jStr(field("date"));
    if (!dateText.isEmpty()) {
        const QDate date = QDate::fromString(dateText.left(10), Qt::ISODate);
        // Unlike in fromRecord(), an unreadable date does not fall back to today but keeps the
        // form's date.
        if (date.isValid())
            state.date = date;
    }
    const QString note = jStr(field("note"));
    if (!note.isEmpty())
        state.note = note;
}

QString aiMessage(const Json &reply)
{
    // The reply is const, so [] cannot add a missing key; contains() has to come first. Any source
    // other than "ai" is shown as 规则.
    const bool ai = reply.is_object() && reply.contains("source") && jStr(reply["source"]) == QLatin1String("ai");
    return QStringLiteral("AI 已识别（") + (ai ? QStringLiteral("AI") : QStringLiteral("规则"))
           + QStringLiteral("），请确认后保存");
}

// Takes the amount as parsed cents and does not read amountText, so the text must have passed
// parseAmountCents() before: 1250 becomes 12.5.
TransactionFields toFields(const State &state, qint64 amountCents, const QList<TransactionCategory> &categories,
                           bool editing)
{
    const bool transfer = state.direction == QLatin1String("transfer");
    TransactionFields f;
    f.amount = double(amountCents) / 100.0;
    f.direction = state.direction;
    f.type = legacyType(state.direction, state.categoryId, categories);
    f.date = state.date;
    f.accountId = state.accountId;
    const QString note = state.note.trimmed();
    if (editing) {
        // Empty values are sent so that the service and the local row clear them.
        f.description = note;
        f.personIds = state.personIds;
        // The single person is the first of the list, so the two fields agree.
        f.personId = state.personIds.isEmpty() ? QString() : state.personIds.first();
        f.tags = state.tags;
        // The field that does not fit the direction is sent empty, which clears a category left
        // from before the record became a transfer, or a target from before it stopped being one.
        f.categoryId = transfer ? QString() : state.categoryId;
        f.targetAccountId = transfer ? state.targetAccountId : QString();
    } else {
        // For a new record, fields without a value are left untouched rather than set to empty.
        if (!note.isEmpty())
            f.description = note;
        if (!state.personIds.isEmpty()) {
            f.personIds = state.personIds;
            f.personId = state.personIds.first();
        }
        if (!state.tags.isEmpty())
            f.tags = state.tags;
        if (!transfer && !state.categoryId.isEmpty())
            f.categoryId = state.categoryId;
        if (transfer)
            f.targetAccountId = state.targetAccountId;
    }
    return f;
}

// Keeps a top-level category when its own name or that of a direct child contains the filter, so
// searching for a child still shows the parent to open. A blank filter returns all of `tops`.
QList<TransactionCategory> filterCategories(const QList<TransactionCategory> &tops,
                                            const QList<TransactionCategory> &all, const QString &filter)
{
    const QString f = filter.trimmed();
    if (f.isEmpty())
        return tops;
    QList<TransactionCategory> out;
    for (const TransactionCategory &top : tops) {
        bool match = top.name().contains(f);
        if (!match) {
            for (const TransactionCategory &child : childrenOf(all, top.id())) {
                if (child.name().contains(f)) {
                    match = true;
                    break;
                }
            }
        }
        if (match)
            out << top;
    }
    return out;
}

QColor categoryColor(const std::optional<QString> &color)
{
    static const QColor fallback(0x4A, 0x90, 0xD9);
    if (!color)
        return fallback;
    QString hex = *color;
    // "#FF8800" and "FF8800" give the same colour. Short forms such as "F80" and values with eight
    // digits do not match and get the fallback.
    hex.remove(QLatin1Char('#'));
    static const QRegularExpression sixHex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!sixHex.match(hex).hasMatch())
        return fallback;
    return QColor::fromRgb(QRgb(hex.toUInt(nullptr, 16)));
}

// Keeps the order of the accounts. An empty excludeId leaves nobody out, so it can be passed
// before another account has been chosen.
QList<Account> offeredAccounts(const QList<Account> &accounts, bool hideIou, const QString &excludeId)
{
    QList<Account> out;
    for (const Account &a : accounts) {
        if (hideIou && a.accountType() == QLatin1String("iou"))
            continue;
        if (!excludeId.isEmpty() && a.id() == excludeId)
            continue;
        out << a;
    }
    return out;
}

} // namespace TransactionFormLogic
