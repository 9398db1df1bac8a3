/*
 * Scores categories against a bookkeeping text and keeps the best one. Two sources compete for one
 * running maximum: names of the user's categories found in the text, and words of a fixed table,
 * which are turned into a record of the user's list by parent and child name. A score is ten per
 * matched character plus a small bonus, so length decides first and the bonus settles equal
 * lengths. A last pattern, for treating someone, gets a flat high score. The table reaches
 * categories by name alone, so renaming a built-in category means changing its entries here too.
 */
#include "logic/category_keywords.h"

#include <QRegularExpression>

#include <initializer_list>
#include <iterator>
#include <vector>

namespace logic {

namespace {

// The word lists live as long as the table itself; a copy of a group would still point at the
// table's own words.
struct KeywordGroup {
    const char *direction;
    const char *parent;
    const char *child;  // nullptr: the top-level category itself
    std::initializer_list<const char *> words;
};

// Everyday words and the built-in category they point to.
const KeywordGroup kGroups[] = {
    {"expense", "餐饮", "早餐", {"早餐", "早饭", "早点", "包子", "豆浆", "油条"}},
    {"expense", "餐饮", "午餐", {"午餐", "午饭", "中饭", "中午饭", "盒饭", "工作餐"}},
    {"expense", "餐饮", "晚餐", {"晚餐", "晚饭", "宵夜", "夜宵"}},
    {"expense", "餐饮", "买菜", {"买菜", "菜市场", "蔬菜", "青菜", "猪肉", "牛肉", "鸡蛋", "菜"}},
    {"expense", "餐饮", "水果", {"水果", "苹果", "香蕉", "西瓜", "葡萄", "橘子", "草莓"}},
    {"expense", "餐饮", "零食饮料", {"零食", "饮料", "牛奶", "酸奶", "奶茶", "咖啡", "可乐", "矿泉水", "星巴克", "瑞幸"}},
    {"expense", "餐饮", "外卖", {"外卖", "美团", "饿了么"}},
    {"expense", "餐饮", "聚餐", {"聚餐", "聚会", "喝酒", "火锅", "烧烤", "大餐", "下馆子"}},
    {"expense", "餐饮", nullptr, {"吃饭", "餐饮", "饭钱", "饭"}},
    {"expense", "交通", "公交地铁", {"公交", "地铁", "交通卡"}},
    {"expense", "交通", "打车", {"打车", "滴滴", "出租车", "的士", "网约车"}},
    {"expense", "交通", "加油", {"加油", "油费", "汽油"}},
    {"expense", "交通", "停车", {"停车"}},
    {"expense", "交通", "火车飞机", {"高铁", "火车", "动车", "机票", "飞机", "航班", "车票"}},
    {"expense", "交通", "汽车保养", {"保养", "洗车", "过路费", "高速费"}},
    {"expense", "交通", nullptr, {"交通", "车费", "路费"}},
    {"expense", "购物", "服饰鞋包", {"衣服", "裤子", "裙子", "鞋", "外套", "衬衫", "T恤", "包包"}},
    {"expense", "购物", "日用品", {"日用品", "纸巾", "洗发水", "牙膏", "洗衣液", "超市"}},
    {"expense", "购物", "数码电器", {"手机", "电脑", "耳机", "相机", "平板", "充电器", "数码", "电器", "键盘"}},
    {"expense", "购物", "家居", {"家具", "家居", "沙发", "窗帘", "床单"}},
    {"expense", "购物", "美妆护肤", {"化妆品", "护肤", "口红", "面膜", "香水"}},
    {"expense", "购物", nullptr, {"购物", "网购", "淘宝", "京东", "拼多多", "买东西"}},
    {"expense", "居住", "房租", {"房租", "租金"}},
    {"expense", "居住", "房贷", {"房贷", "月供"}},
    {"expense", "居住", "水电燃气", {"水费", "电费", "燃气", "煤气", "水电", "暖气"}},
    {"expense", "居住", "物业", {"物业"}},
    {"expense", "居住", "维修", {"维修", "修理", "装修"}},
    {"expense", "通讯", "话费", {"话费", "流量", "手机费"}},
    {"expense", "通讯", "宽带", {"宽带", "网费"}},
    {"expense", "人情", "红包礼金", {"红包", "份子钱", "随礼", "随份子", "礼金", "压岁钱"}},
    {"expense", "人情", "送礼", {"礼物", "送礼", "礼品"}},
    {"expense", "人情", "请客", {"请客"}},
    {"expense", "人情", "孝敬长辈", {"孝敬", "爸妈", "父母", "给妈", "给爸"}},
    {"expense", "娱乐", "电影演出", {"电影", "演唱会", "话剧", "演出", "音乐会"}},
    {"expense", "娱乐", "游戏", {"游戏", "Steam"}},
    {"expense", "娱乐", "旅游", {"旅游", "旅行", "门票", "酒店", "景点"}},
    {"expense", "娱乐", "运动健身", {"健身", "运动", "游泳", "羽毛球", "篮球", "瑜伽"}},
    {"expense", "娱乐", "会员订阅", {"会员", "订阅"}},
    {"expense", "娱乐", nullptr, {"娱乐", "KTV", "唱歌", "酒吧"}},
    {"expense", "医疗", "看病", {"看病", "挂号", "门诊", "医院", "看牙", "诊所"}},
    {"expense", "医疗", "买药", {"买药", "药店", "药"}},
    {"expense", "医疗", "体检", {"体检"}},
    {"expense", "医疗", nullptr, {"医疗"}},
    {"expense", "教育", "培训课程", {"培训", "课程", "网课", "辅导班"}},
    {"expense", "教育", "书籍", {"买书", "书籍", "教材", "书"}},
    {"expense", "教育", "学费", {"学费"}},
    {"expense", "教育", "考试", {"考试", "报名费"}},
    {"income", "工资", "月薪", {"工资", "薪水", "月薪", "薪资"}},
    {"income", "工资", "加班费", {"加班费"}},
    {"income", "工资", "补贴", {"补贴", "津贴", "餐补"}},
    {"income", "奖金", "绩效奖金", {"奖金", "绩效", "提成"}},
    {"income", "奖金", "年终奖", {"年终奖"}},
    {"income", "理财收益", "利息", {"利息"}},
    {"income", "理财收益", "基金股票", {"基金", "股票", "炒股"}},
    {"income", "理财收益", "分红", {"分红"}},
    {"income", "理财收益", nullptr, {"理财", "收益"}},
    {"income", "红包", "收红包", {"红包"}},
    {"income", "红包", "礼金", {"礼金", "压岁钱"}},
    {"income", "兼职外快", nullptr, {"兼职", "外快", "稿费", "私活", "副业"}},
    {"income", "报销", nullptr, {"报销"}},
    {"income", "其他", nullptr, {"退款", "返现", "中奖", "卖了", "卖掉", "二手"}},
};

// The bonuses have to stay below 10, the worth of one character, so that a longer match beats a
// shorter one whatever its kind. For two characters the ranking is 26 for a named category without
// subcategories, 23 for a word leading to a child, 21 for a named one with subcategories and 20
// for a word leading to a top-level category.
constexpr int kNamedBonus = 6;
constexpr int kNamedParentBonus = 1;
constexpr int kWordIntoChildBonus = 3;
// Lies above what the table's words reach ("Steam", five characters, gives at most 53) and above a
// category name of up to nine characters, which gives at most 96.
constexpr int kTreatScore = 100;

// Expects `direction` in lower case; matchCategory() lowers it once before its passes.
bool usable(const Json &c, const QString &direction)
{
    return isActive(c) && enumOf(field(c, "direction")) == direction;
}

// The category named `child` under a top-level category named `parent`;
// the top-level category itself when `child` is null or missing.
const Json *resolve(const Json &categories, const QString &direction, const QString &parent,
                    const char *child)
{
    const Json *top = nullptr;
    for (const Json &c : categories)
        if (usable(c, direction) && textOf(field(c, "parent_id")).isEmpty()
            && textOf(field(c, "name")) == parent) {
            top = &c;
            break;
        }
    if (!top)
        return nullptr;
    // A child missing from the user's list falls back to its parent: without 午餐, "午饭" still lands
    // on 餐饮. The parent has to be found first, because a child is recognised by the parent's id
    // together with its own name.
    if (child) {
        const QString topId = textOf(field(*top, "id"));
        const QString childName = QString::fromUtf8(child);
        for (const Json &c : categories)
            if (usable(c, direction) && textOf(field(c, "parent_id")) == topId
                && textOf(field(c, "name")) == childName)
                return &c;
    }
    return top;
}

} // namespace

CategoryMatch matchCategory(const QString &text, const QString &direction, const Json &categories)
{
    CategoryMatch best;
    if (!categories.is_array())
        return best;
    const QString dir = direction.toLower();
    // Only a strictly higher score replaces the best so far, so on a tie the earlier candidate
    // stays and the order of the list and of kGroups matters. A null from resolve() is dropped
    // here, which spares the callers a test.
    auto consider = [&best](const Json *category, int score) {
        if (category && score > best.score) {
            best.category = category;
            best.score = score;
        }
    };

    // Longer words are more specific; at equal length a category named in
    // the text wins, except a top-level category with subcategories, which
    // yields to a word pointing into one of them ("工资" -> 工资 · 月薪).
    QStringList parentIds;
    // Only active categories of this direction are collected, so a parent whose subcategories are
    // all inactive gets the larger bonus of a category without any.
    for (const Json &c : categories)
        if (usable(c, dir))
            parentIds.append(textOf(field(c, "parent_id")));
    for (const Json &c : categories) {
        if (!usable(c, dir))
            continue;
        const QString name = textOf(field(c, "name")).trimmed();
        // One-character names are left out, since they would turn up inside unrelated words.
        if (name.size() >= 2 && text.contains(name, Qt::CaseInsensitive)) {
            const bool hasChildren = parentIds.contains(textOf(field(c, "id")));
            consider(&c, int(name.size()) * 10 + (hasChildren ? kNamedParentBonus : kNamedBonus));
        }
    }

    // The groups' words as text, made once.
    static const std::vector<QStringList> groupWords = [] {
        // Keeps the order of kGroups, because the loop below uses one index for both.
        std::vector<QStringList> all;
        for (const KeywordGroup &group : kGroups) {
            QStringList words;
            for (const char *word : group.words)
                words << QString::fromUtf8(word);
            all.push_back(words);
        }
        return all;
    }();
    for (std::size_t g = 0; g < std::size(kGroups); ++g) {
        const KeywordGroup &group = kGroups[g];
        if (dir != QLatin1String(group.direction))
            continue;
        // Only the longest hit of a group counts, not the number of hits: "手机费" gives 33 through
        // its own group and beats the 23 that "手机" earns for 数码电器.
        int longest = 0;
        for (const QString &w : groupWords[g]) {
            if (w.size() > longest && text.contains(w, Qt::CaseInsensitive))
                longest = int(w.size());
        }
        if (longest == 0)
            continue;
        const Json *category = resolve(categories, dir, QString::fromUtf8(group.parent), group.child);
        // The bonus follows the record found, not the group: when resolve() fell back to the
        // parent, "午饭" scores 20 instead of 23.
        const bool child = category && !textOf(field(*category, "parent_id")).isEmpty();
        consider(category, longest * 10 + (child ? kWordIntoChildBonus : 0));
    }

    // "请张三吃饭", "请同事喝咖啡": treating someone is a social expense.
    static const QRegularExpression treat(QStringLiteral("请.{0,8}?(吃|喝)"));
    // "请同事喝咖啡" would otherwise go to 零食饮料 with the 23 points of "咖啡". At most eight characters may
    // stand between 请 and the verb.
    if (dir == QLatin1String("expense") && treat.match(text).hasMatch())
        consider(resolve(categories, dir, QStringLiteral("人情"), "请客"), kTreatScore);
    // The pointer refers to an element of `categories`, so it can be used only while that list
    // exists unchanged.
    return best;
}

} // namespace logic
