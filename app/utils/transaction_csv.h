#pragma once

#include "models/json.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Transactions as CSV (RFC 4180): UTF-8 with a byte order mark (so
// spreadsheet programs read the Chinese right), CRLF line ends, a header
// row, then one row per transaction in the order given. Fields holding a
// comma, quote or line break are quoted, quotes doubled.
//
// Columns: 日期, 收支 (支出/收入/转账), 金额 (two decimals, rounded half away
// from zero), 币种, 账户, 转入账户, 分类 ("<parent> · <name>" for a
// subcategory), 类型, 说明, 标签 (joined with "; "), 编号 (the id).
// Account and category ids are shown by name when `accounts` /
// `categories` hold them, otherwise as stored.
namespace TransactionCsv {

QString amount(double value);
QString field(const QString &text);
QByteArray write(const std::vector<Json> &transactions, const std::vector<Json> &accounts,
                 const std::vector<Json> &categories);

} // namespace TransactionCsv
