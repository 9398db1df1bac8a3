#pragma once

#include "models/json.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class AppContext;
class QWidget;

// "新增账户": the account's name ("如：招商银行", focused), its kind
// (AccountTypeField over `typeOptions`, starting at "cash") and, for an
// "iou" account only, an optional linked person. "创建" (with a name) gives
// {name, account_type, person_id (or null)}; "取消" gives none. Choosing a
// kind other than "iou" forgets the person.
namespace NewAccountDialog {

QCoro::Task<std::optional<Json>> ask(AppContext &app, QWidget *context, QStringList typeOptions);

} // namespace NewAccountDialog
