#pragma once

#include "models/account.h"

#include <QCoroTask>

#include <optional>

class AppContext;
class QWidget;

// "新增账户" / "编辑账户" in a bottom sheet: the name (required), the kind
// (AccountTypeField), for an "iou" account the linked person ("关联后该账户
// 即此人的往来账本"), the initial balance (a plain decimal, may be negative;
// blank keeps the stored one on an edit) and an optional initial date.
// "创建账户" / "保存修改" saves through the provider; true when saved. A
// failure shows "保存失败: …" and keeps the sheet open.
namespace AccountFormSheet {

QCoro::Task<bool> open(QWidget *context, AppContext &ctx, std::optional<Account> account);

} // namespace AccountFormSheet
