/*
 * Builds the shared category records from two constant tables and answers lookups on any list of
 * such records. The tables are flattened once, on first use, into one array in which a child
 * refers to its parent by id. The lookups take the list as an argument, so they work on a user's
 * merged list as well as on the built-in one, and they return pointers into what they were given
 * rather than copies.
 */
#include "logic/category_tree.h"

namespace logic {

namespace {

// `id` and the child suffixes become part of the record ids, so changing one makes a different
// category, while names, icons and colors can change without breaking references.
struct Node {
    const char *id;
    const char *name;
    const char *icon;
    const char *color;
    std::initializer_list<std::pair<const char *, const char *>> children;  // id suffix, name
};

// Expense tree.
const Node kExpense[] = {
    {"dining", "餐饮", "restaurant", "#FF7043",
     {{"breakfast", "早餐"}, {"lunch", "午餐"}, {"dinner", "晚餐"}, {"groceries", "买菜"},
      {"fruit", "水果"}, {"snacks", "零食饮料"}, {"takeout", "外卖"}, {"dining-out", "聚餐"}}},
    {"transport", "交通", "directions_bus", "#42A5F5",
     {{"transit", "公交地铁"}, {"taxi", "打车"}, {"fuel", "加油"}, {"parking", "停车"},
      {"train-flight", "火车飞机"}, {"car-care", "汽车保养"}}},
    {"shopping", "购物", "shopping_cart", "#AB47BC",
     {{"clothing", "服饰鞋包"}, {"daily-goods", "日用品"}, {"electronics", "数码电器"},
      {"home", "家居"}, {"beauty", "美妆护肤"}}},
    {"housing", "居住", "home", "#8D6E63",
     {{"rent", "房租"}, {"mortgage", "房贷"}, {"utilities", "水电燃气"}, {"property-fee", "物业"},
      {"repair", "维修"}}},
    {"telecom", "通讯", "phone_android", "#26A69A", {{"phone-bill", "话费"}, {"broadband", "宽带"}}},
    {"social", "人情", "card_giftcard", "#EC407A",
     {{"red-packet", "红包礼金"}, {"gifts", "送礼"}, {"treat", "请客"}, {"parents", "孝敬长辈"}}},
    {"entertainment", "娱乐", "sports_esports", "#FFA726",
     {{"shows", "电影演出"}, {"games", "游戏"}, {"travel", "旅游"}, {"fitness", "运动健身"},
      {"subscriptions", "会员订阅"}}},
    {"medical", "医疗", "local_hospital", "#EF5350",
     {{"doctor", "看病"}, {"medicine", "买药"}, {"checkup", "体检"}}},
    {"education", "教育", "school", "#5C6BC0",
     {{"courses", "培训课程"}, {"books", "书籍"}, {"tuition", "学费"}, {"exams", "考试"}}},
    {"other", "其他", "more_horiz", "#78909C", {}},
};

// Income tree.
const Node kIncome[] = {
    {"salary", "工资", "work", "#66BB6A",
     {{"monthly", "月薪"}, {"overtime", "加班费"}, {"allowance", "补贴"}}},
    {"bonus", "奖金", "emoji_events", "#FFCA28", {{"performance", "绩效奖金"}, {"year-end", "年终奖"}}},
    {"investment", "理财收益", "trending_up", "#29B6F6",
     {{"interest", "利息"}, {"funds-stocks", "基金股票"}, {"dividends", "分红"}}},
    {"red-packet", "红包", "redeem", "#EF5350", {{"received", "收红包"}, {"gift-money", "礼金"}}},
    {"side-job", "兼职外快", "handyman", "#7E57C2", {}},
    {"reimbursement", "报销", "receipt_long", "#26C6DA", {}},
    {"other", "其他", "more_horiz", "#78909C", {}},
};

// Built-in records never change; a fixed time keeps sync ordering stable.
constexpr const char *kBuiltInTime = "2024-01-01T00:00:00.000000Z";

// Positions in the table become `sort_order`, counted from 1, so moving an entry renumbers its
// siblings but leaves the ids alone.
void appendTree(Json &out, const char *direction, const char *prefix, const Node *nodes, size_t count)
{
    int order = 0;
    for (size_t i = 0; i < count; ++i) {
        const Node &n = nodes[i];
        // The prefix keeps equal ids of the two trees apart: "other" becomes "sys-exp-other" and
        // "sys-inc-other". A child adds its suffix, as in "sys-exp-dining-lunch".
        const std::string parentId = std::string("sys-") + prefix + "-" + n.id;
        out.push_back(Json{{"id", parentId}, {"name", n.name}, {"direction", direction},
                           {"parent_id", nullptr}, {"icon", n.icon}, {"color", n.color},
                           {"sort_order", ++order}, {"is_active", true},
                           {"created_at", kBuiltInTime}, {"updated_at", kBuiltInTime}});
        // Starts again for each parent, so a child's order means something only among its
        // siblings.
        int childOrder = 0;
        for (const auto &[suffix, name] : n.children)
            out.push_back(Json{{"id", parentId + "-" + suffix}, {"name", name}, {"direction", direction},
                               {"parent_id", parentId}, {"icon", "label"}, {"color", n.color},
                               {"sort_order", ++childOrder}, {"is_active", true},
                               {"created_at", kBuiltInTime}, {"updated_at", kBuiltInTime}});
    }
}

} // namespace

const Json &systemCategories()
{
    // Never changed after it is built, so references and pointers into it stay good until the
    // program ends.
    static const Json all = [] {
        Json out = Json::array();
        appendTree(out, "expense", "exp", kExpense, std::size(kExpense));
        appendTree(out, "income", "inc", kIncome, std::size(kIncome));
        return out;
    }();
    return all;
}

const Json *findCategory(const Json &categories, const QString &id)
{
    // An empty id is turned away before the scan, so it can't match a record whose own id reads as
    // empty.
    if (!categories.is_array() || id.isEmpty())
        return nullptr;
    for (const Json &c : categories)
        if (textOf(field(c, "id")) == id)
            return &c;
    return nullptr;
}

// Climbs a single step, which is enough for a two-level tree. The result may be the address of
// `category` itself, so don't pass a temporary. An inactive parent is returned like an active one.
const Json *topLevelCategory(const Json &categories, const Json &category)
{
    const QString parentId = textOf(field(category, "parent_id"));
    if (parentId.isEmpty())
        return &category;
    const Json *parent = findCategory(categories, parentId);
    return parent ? parent : &category;
}

QString categoryProblem(const Json &categories, const QString &categoryId, const QString &direction)
{
    const Json *category = findCategory(categories, categoryId);
    // An inactive category counts as missing, so no new entry can be booked on it. This test comes
    // first because the next one dereferences the pointer.
    if (!category || !isActive(*category))
        return QStringLiteral("收支项目不存在");
    if (enumOf(field(*category, "direction")) != direction.toLower())
        return QStringLiteral("收支项目与收支方向不符");
    return {};
}

} // namespace logic
