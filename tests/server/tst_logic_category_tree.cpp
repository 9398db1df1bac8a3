// The built-in category tree and the direction check of a transaction's
// category.
#include "logic/category_tree.h"

#include <QSet>
#include <QtTest>

using logic::Json;

// Reads the built-in tree through logic::systemCategories() in all three tests. The one test that
// needs an extra entry adds it to its own copy, so the tests share nothing and their order does
// not matter.
class TstLogicCategoryTree : public QObject {
    Q_OBJECT

private slots:
    void treeIsTwoLevelsWithStableIds()
    {
        const Json &all = logic::systemCategories();
        QSet<QString> ids;
        // Filled in list order, so finding a parent here proves both that it exists and that it
        // was listed before its child.
        QHash<QString, QString> directionOf;
        for (const Json &c : all) {
            const QString id = QString::fromStdString(c["id"].get<std::string>());
            QVERIFY2(!ids.contains(id), qPrintable(id));
            ids.insert(id);
            directionOf.insert(id, QString::fromStdString(c["direction"].get<std::string>()));
            QVERIFY(!c.contains("user_id"));
            QVERIFY(c["name"].is_string() && !c["name"].get<std::string>().empty());
            QVERIFY(c["color"].get<std::string>().size() == 7);
            if (!c["parent_id"].is_null()) {
                const QString parent = QString::fromStdString(c["parent_id"].get<std::string>());
                // The parent exists, came earlier, is top-level and of the same direction.
                QVERIFY2(directionOf.contains(parent), qPrintable(id));
                QCOMPARE(directionOf.value(parent), directionOf.value(id));
                // A parent must itself have a null parent_id, which is what holds the tree to two
                // levels.
                QVERIFY(logic::findCategory(all, parent)->at("parent_id").is_null());
            }
        }
        // The same ids on every call (they are stored by clients).
        QCOMPARE(logic::systemCategories(), all);
        QCOMPARE(logic::findCategory(all, "sys-exp-dining-groceries")->at("name"), Json("买菜"));
    }

    void everydayCategoriesArePresent()
    {
        const Json &all = logic::systemCategories();
        // Direction is part of the match because "其他" is expected twice, once as expense and once
        // as income. The pointer refers into the list held by all.
        auto topLevel = [&](const char *name, const char *direction) -> const Json * {
            for (const Json &c : all)
                if (c["parent_id"].is_null() && c["name"] == name && c["direction"] == direction)
                    return &c;
            return nullptr;
        };
        for (const char *name : {"餐饮", "交通", "购物", "居住", "通讯", "人情", "娱乐", "医疗", "教育", "其他"})
            QVERIFY2(topLevel(name, "expense"), name);
        for (const char *name : {"工资", "奖金", "理财收益", "红包", "其他"})
            QVERIFY2(topLevel(name, "income"), name);
        // Safe to dereference below: the loop above has already ended the test if "餐饮" were
        // missing, since QVERIFY2 returns on failure.
        const Json *dining = topLevel("餐饮", "expense");
        bool groceries = false;
        for (const Json &c : all)
            groceries |= c["parent_id"] == (*dining)["id"] && c["name"] == "买菜";
        QVERIFY(groceries);
    }

    void categoryProblems()
    {
        Json list = logic::systemCategories();
        // The direction fits the check below, so only is_active, stored here as the number 0, can
        // make this entry count as missing.
        list.push_back(Json{{"id", "gone"}, {"name", "旧"}, {"direction", "expense"}, {"is_active", 0}});
        QCOMPARE(logic::categoryProblem(list, "sys-exp-dining-groceries", "expense"), QString());
        QCOMPARE(logic::categoryProblem(list, "sys-exp-dining-groceries", "income"),
                 QStringLiteral("收支项目与收支方向不符"));
        // The direction is compared without regard to case, and an empty string means no problem
        // was found.
        QCOMPARE(logic::categoryProblem(list, "sys-inc-salary", "INCOME"), QString());
        QCOMPARE(logic::categoryProblem(list, "nope", "expense"), QStringLiteral("收支项目不存在"));
        QCOMPARE(logic::categoryProblem(list, "gone", "expense"), QStringLiteral("收支项目不存在"));
        // Points into list, so nothing may be appended to list after this.
        const Json *child = logic::findCategory(list, "sys-exp-dining-groceries");
        QCOMPARE(logic::topLevelCategory(list, *child)->at("name"), Json("餐饮"));
    }
};

QTEST_APPLESS_MAIN(TstLogicCategoryTree)
#include "tst_logic_category_tree.moc"
