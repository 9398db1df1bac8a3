/*
 * Turns the record enumerations into wire text, labels, colours and log text, and wire text back
 * into constants. Each wire enumeration has a static table whose row index is the constant's
 * number, so tables and the `Value` lists in the header must keep the same order. Two macros
 * generate the shared accessors and the parsers with a fallback; RelationEdgeType parses by hand
 * because it answers none for unknown text. The plain enumerations at the end only get log names.
 */
#include "models/enums.h"

#include <iterator>

namespace {

// The row's position is its key: nothing in the row repeats the enum number, so a row inserted in
// the middle shifts the constants after it.
struct Entry {
    const char *name;   // constant name, for toString()
    const char *wire;
    const char *label;  // UTF-8
    // Read as AARRGGBB, so the leading FF is what makes a colour opaque.
    QRgb color;
};

const Entry kTaskStatus[] = {
    {"pending", "pending", "待办", 0xFFFFB74D},
    {"inProgress", "in_progress", "进行中", 0xFF4A90D9},
    {"completed", "completed", "已完成", 0xFF6ECB62},
    {"cancelled", "cancelled", "已取消", 0xFF9E9E9E},
};

const Entry kTaskPriority[] = {
    {"high", "high", "高优先级", 0xFFE53935},
    {"medium", "medium", "中优先级", 0xFFFFB74D},
    {"low", "low", "低优先级", 0xFF4A90D9},
};

const Entry kTransactionDirection[] = {
    {"expense", "expense", "支出", 0xFFE53935},
    {"income", "income", "收入", 0xFF6ECB62},
    {"transfer", "transfer", "转账", 0xFF4A90D9},
};

// TransactionType has no color(), so the colour column stays 0 here.
const Entry kTransactionType[] = {
    {"business", "business", "商务", 0},
    {"social", "social", "社交", 0},
    {"daily", "daily", "日常", 0},
    {"gift", "gift", "礼物", 0},
    {"other", "other", "其他", 0},
    {"transfer", "transfer", "转账", 0},
};

// `friend` is a C++ keyword, so the constant is friend_, while its name and wire text are plain
// "friend".
const Entry kRelationEdgeType[] = {
    {"myRelation", "my_relation", "我的联系人", 0xFF4A90D9},
    {"friend", "friend", "朋友", 0xFF4CAF50},
    {"colleague", "colleague", "同事", 0xFF2196F3},
    {"relative", "relative", "亲属", 0xFFFF9800},
    {"classmate", "classmate", "同学", 0xFF9C27B0},
    {"client", "client", "客户", 0xFFF44336},
    {"partner", "partner", "合作伙伴", 0xFF00BCD4},
    {"referrer", "referrer", "介绍人", 0xFF795548},
    {"other", "other", "其他", 0xFF607D8B},
};

// Exact, case-sensitive search: in kTaskStatus "in_progress" gives 1 and "In_Progress" gives -1.
// No wire text is empty, so empty text gives -1 too.
template<std::size_t N>
int indexOfWire(const Entry (&table)[N], const QString &text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(table[i].wire))
            return int(i);
    }
    return -1;
}

QString nameOf(const char *enumName, const Entry &e)
{
    return QLatin1String(enumName) + QLatin1Char('.') + QLatin1String(e.name);
}

// Only the array's length matters, so the parameter is unnamed. Casting each index works because
// the constants run from 0 without gaps.
template<typename E, std::size_t N>
QList<E> allOf(const Entry (&)[N])
{
    QList<E> out;
    for (std::size_t i = 0; i < N; ++i)
        out.append(E(typename E::Value(i)));
    return out;
}

} // namespace

#define TALLYMERE_WIRE_ENUM_COMMON(Type, table)                                            \
    QString Type::wire() const { return QLatin1String(table[_v].wire); }                  \
    QString Type::label() const { return QString::fromUtf8(table[_v].label); }           \
    QString Type::toString() const { return nameOf(#Type, table[_v]); }                   \
    QList<Type> Type::values() { return allOf<Type>(table); }

// The fallback is a bare constant name, resolved in the class's own scope. Non-null JSON goes
// through its text form, so the number 3 becomes "3", matches no row and gives the fallback.
#define TALLYMERE_WIRE_ENUM_PARSE(Type, table, fallback)                                    \
    Type Type::fromValue(const QString &value)                                            \
    {                                                                                      \
        const int i = indexOfWire(table, value);                                           \
        return i < 0 ? Type(fallback) : Type(Value(i));                                    \
    }                                                                                      \
    Type Type::fromValue(const Json &value)                                               \
    {                                                                                      \
        if (value.is_null())                                                               \
            return Type(fallback);                                                         \
        return fromValue(jsonTextForm(value));                                             \
    }

TALLYMERE_WIRE_ENUM_COMMON(TaskStatus, kTaskStatus)
TALLYMERE_WIRE_ENUM_PARSE(TaskStatus, kTaskStatus, pending)
QColor TaskStatus::color() const { return QColor::fromRgba(kTaskStatus[_v].color); }

TALLYMERE_WIRE_ENUM_COMMON(TaskPriority, kTaskPriority)
TALLYMERE_WIRE_ENUM_PARSE(TaskPriority, kTaskPriority, medium)
QColor TaskPriority::color() const { return QColor::fromRgba(kTaskPriority[_v].color); }

TALLYMERE_WIRE_ENUM_COMMON(TransactionDirection, kTransactionDirection)
TALLYMERE_WIRE_ENUM_PARSE(TransactionDirection, kTransactionDirection, expense)
QColor TransactionDirection::color() const { return QColor::fromRgba(kTransactionDirection[_v].color); }

TALLYMERE_WIRE_ENUM_COMMON(TransactionType, kTransactionType)
TALLYMERE_WIRE_ENUM_PARSE(TransactionType, kTransactionType, other)

TALLYMERE_WIRE_ENUM_COMMON(RelationEdgeType, kRelationEdgeType)
QColor RelationEdgeType::color() const { return QColor::fromRgba(kRelationEdgeType[_v].color); }

// "other" is a real row here, so unknown text gives none instead of being folded into it.
std::optional<RelationEdgeType> RelationEdgeType::tryParse(const QString &text)
{
    const int i = indexOfWire(kRelationEdgeType, text);
    if (i < 0)
        return std::nullopt;
    return RelationEdgeType(Value(i));
}

std::optional<RelationEdgeType> RelationEdgeType::tryParse(const Json &value)
{
    // Unlike the fallback parsers, this makes no text form of other kinds. The check must precede
    // get_ref, which throws when the value is not a string.
    if (!value.is_string())
        return std::nullopt;
    return tryParse(QString::fromStdString(value.get_ref<const std::string &>()));
}

#undef TALLYMERE_WIRE_ENUM_COMMON
#undef TALLYMERE_WIRE_ENUM_PARSE

QString toString(SyncStatus value)
{
    // Indexed by the enumerator's number, so the names must follow the declaration order; the
    // three functions below work the same way.
    static const char *const names[] = {"idle", "syncing", "error"};
    return QStringLiteral("SyncStatus.") + QLatin1String(names[int(value)]);
}

QString toString(DownloadStatus value)
{
    static const char *const names[] = {"downloading", "completed", "failed", "cancelled"};
    return QStringLiteral("DownloadStatus.") + QLatin1String(names[int(value)]);
}

QString toString(OnboardingStepKind value)
{
    static const char *const names[] = {"normal", "contactEntry"};
    return QStringLiteral("OnboardingStepKind.") + QLatin1String(names[int(value)]);
}

QString toString(OnboardingCheck value)
{
    static const char *const names[] = {"none", "person", "task", "transaction"};
    return QStringLiteral("OnboardingCheck.") + QLatin1String(names[int(value)]);
}
