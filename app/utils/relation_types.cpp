/*
 * Gives relation types their order, colour and icon. A lookup tries the built-in table by exact
 * name first; a custom type then gets one shared colour, and an icon found by keyword or, failing
 * that, by hash. The lists are prepared in two steps: _clean removes blanks and duplicates, and
 * ordered expects its result. The tables are static data, so the pointers findBuiltIn returns stay
 * valid for the whole run.
 */
#include "utils/relation_types.h"

#include <QSet>

#include <array>

namespace {

struct BuiltInType {
    const char *name; // UTF-8
    QRgb color;
    const char *icon;
};

// In the order of the default list. "groups" stands for a family group: the
// icon font shipped with the system has no "diversity_3".
const std::array<BuiltInType, 9> kBuiltInTypes{{
    {"我的联系人", 0xFF9E9E9E, "contacts"},
    {"家人", 0xFFE91E63, "groups"},
    {"亲属", 0xFFFF9800, "family_restroom"},
    {"朋友", 0xFF4CAF50, "people"},
    {"同学", 0xFF9C27B0, "school"},
    {"同事", 0xFF2196F3, "work"},
    {"合作伙伴", 0xFF00BCD4, "business_center"},
    {"客户", 0xFFF44336, "handshake"},
    {"其他", 0xFF607D8B, "keyboard_control"},
}};

constexpr QRgb kCustomTypeColor = 0xFF5C6BC0;

struct KeywordIcon {
    const char *keyword; // UTF-8
    const char *icon;
};

// First match wins, so the order matters ("家企业" is a family type).
const KeywordIcon kKeywordIcons[] = {
    {"家", "family_restroom"}, {"亲", "family_restroom"}, {"爸", "family_restroom"},
    {"妈", "family_restroom"}, {"哥", "family_restroom"}, {"姐", "family_restroom"},
    {"弟", "family_restroom"}, {"妹", "family_restroom"}, {"叔", "family_restroom"},
    {"姨", "family_restroom"}, {"舅", "family_restroom"},
    {"投资", "trending_up"}, {"股", "trending_up"},
    {"金融", "account_balance"}, {"银", "account_balance"},
    {"保险", "verified_user"},
    {"贷", "savings"}, {"借", "savings"},
    {"账", "receipt_long"},
    {"财", "account_balance_wallet"},
    {"供", "storefront"}, {"商", "storefront"},
    {"厂", "factory"},
    {"货", "inventory_2"},
    {"采", "shopping_cart"},
    {"医", "local_hospital"}, {"护", "local_hospital"},
    {"健康", "favorite"},
    {"教", "school"}, {"师", "school"}, {"学", "school"},
    {"培", "menu_book"},
    {"律", "gavel"}, {"法", "gavel"},
    {"政", "account_balance"}, {"公务", "account_balance"},
    {"媒", "campaign"}, {"推广", "campaign"},
    {"技", "code"}, {"开发", "code"}, {"IT", "code"},
    {"车", "directions_car"}, {"司机", "directions_car"},
    {"餐", "restaurant"}, {"食", "restaurant"}, {"厨", "restaurant"},
    {"房", "home_work"}, {"物业", "home_work"},
    {"旅", "flight"}, {"游", "flight"},
    {"伙", "handshake"}, {"合", "handshake"},
    {"邻", "holiday_village"}, {"居", "holiday_village"},
};

// The position decides which icon a hash selects, so reordering or resizing this list changes the
// icons of existing custom types. The length must match the modulus in relationTypeIcon.
const char *const kHashIcons[24] = {
    "person", "star", "bookmark", "work_outline", "emoji_events", "public",
    "favorite", "bolt", "eco", "build", "brush", "camera_alt",
    "palette", "music_note", "sports_basketball", "pets", "place", "lightbulb",
    "rocket_launch", "verified", "shield", "spa", "celebration", "forum",
};

// Compares the whole name without trimming, so a type with a stray blank counts as custom. Returns
// null when nothing matches.
const BuiltInType *findBuiltIn(const QString &type)
{
    for (const BuiltInType &t : kBuiltInTypes) {
        if (type == QString::fromUtf8(t.name))
            return &t;
    }
    return nullptr;
}

} // namespace

const QStringList &RelationTypes::builtIn()
{
    static const QStringList list = [] {
        QStringList out;
        for (const BuiltInType &t : kBuiltInTypes)
            out.append(QString::fromUtf8(t.name));
        return out;
    }();
    return list;
}

// Trims before comparing, so "朋友" and " 朋友 " count as duplicates; the first occurrence keeps its
// place.
QStringList RelationTypes::_clean(const QStringList &types)
{
    QStringList out;
    QSet<QString> taken;
    for (const QString &raw : types) {
        const QString t = raw.trimmed();
        if (t.isEmpty() || taken.contains(t))
            continue;
        taken.insert(t);
        out.append(t);
    }
    return out;
}

// Built-in types come first in table order, then custom ones in the order given: "钓友", "朋友", "家人"
// becomes "家人", "朋友", "钓友". A repeated custom type would be repeated in the result, hence the need
// for cleaned input.
QStringList RelationTypes::ordered(const QStringList &cleaned)
{
    QStringList out;
    for (const QString &t : builtIn()) {
        if (cleaned.contains(t))
            out.append(t);
    }
    for (const QString &t : cleaned) {
        if (!findBuiltIn(t))
            out.append(t);
    }
    return out;
}

// Fixed arithmetic without a seed, so a name keeps its icon and avatar colour from run to run. The
// mask keeps the value within 31 bits, which makes the int non-negative and safe to use with %.
// "AB" gives 65 * 31 + 66 = 2081.
int RelationTypes::_stableHash(QStringView text)
{
    quint32 h = 0;
    for (const QChar c : text)
        h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
    return int(h);
}

// The fallback is used only when there is no type; an unknown name gets the custom colour instead.
QColor relationTypeColor(const std::optional<QString> &type, const QColor &fallback)
{
    if (!type || type->isEmpty())
        return fallback;
    if (const BuiltInType *t = findBuiltIn(*type))
        return QColor::fromRgba(t->color);
    return QColor::fromRgba(kCustomTypeColor);
}

QString relationTypeIcon(const std::optional<QString> &type)
{
    if (!type || type->isEmpty())
        return QStringLiteral("contacts");
    if (const BuiltInType *t = findBuiltIn(*type))
        return QLatin1String(t->icon);
    // Reached by custom types only. "银行法务" contains both "银" and "法" and takes the icon of "银",
    // which stands earlier; "it" in lower case does not match "IT".
    for (const KeywordIcon &row : kKeywordIcons) {
        if (type->contains(QString::fromUtf8(row.keyword), Qt::CaseSensitive))
            return QLatin1String(row.icon);
    }
    // With no keyword found, the name itself selects the icon: "AB" gives 2081 % 24 = 17,
    // "lightbulb".
    return QLatin1String(kHashIcons[RelationTypes::_stableHash(*type) % 24]);
}
