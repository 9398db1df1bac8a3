#pragma once

#include "logic/record_fields.h"

#include <QDate>
#include <QString>

// The rule-based reader behind POST /ai/parse-transaction: one Chinese line
// such as "请张三吃饭300" or "昨天收到工资8000" becomes the members the
// transaction form fills itself from.
namespace logic {

struct ParseContext {
    QDate today;                       // the user's local date
    Json categories = Json::array();   // category records the user may use
    Json persons = Json::array();      // the user's persons ({id, name, ...})
    Json accounts = Json::array();     // the user's accounts ({id, name, ...})
};

// Reads `text` into:
//   amount       number > 0, or null when the line names none
//   direction    "expense" (the default) or "income"
//   category_id  the matched category's id, or null; category: its name
//   person_ids   ids of the persons whose names appear, in text order;
//                person_id: the first, or null
//   account_id   the account named in the text ("微信", "招商银行"), or null
//   date         "yyyy-MM-dd": the date phrase (今天, 昨天, 上周五, 3月5日 …)
//                or today; null when the line names an impossible date
//   note         the rest of the line: date phrases and the amount (with
//                its unit and a "花了"-like verb before it) removed
//   source       "rule"
Json parseTransactionText(const QString &text, const ParseContext &context);

} // namespace logic
