#pragma once

#include "logic/record_fields.h"

#include <QString>

// Finding the income or expense category a bookkeeping line speaks of.
namespace logic {

struct CategoryMatch {
    const Json *category = nullptr;  // a record of the given list
    int score = 0;
};

// The best category of `direction` ("expense"/"income") among `categories`
// (the user's category records, built-in and own) for `text`: a category
// whose name appears in the text, or one that an everyday word points to
// ("午饭" -> 餐饮 · 午餐, "打车" -> 交通 · 打车, "工资" -> 工资 · 月薪,
// "请…吃" -> 人情 · 请客); the most specific (longest) word wins. Words
// point to categories by name, so a user's tree without some built-in
// category simply gets no match for its words. Inactive categories are
// skipped. `category` is null when nothing matches.
CategoryMatch matchCategory(const QString &text, const QString &direction, const Json &categories);

} // namespace logic
