#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class AppContext;
class QWidget;

// Choosing persons in a bottom sheet (PersonPickerSheet) over the person
// list of the context's PersonProvider, loaded first when it is empty; the
// service's matches are searched while signed in.
namespace PersonPicker {

// The chosen ids in selection order; none when the sheet is dismissed.
QCoro::Task<std::optional<QStringList>> pickMulti(AppContext &app, QWidget *context, QStringList selectedIds,
                                                  QString title);
// The chosen id, "" for "不关联", none when closed without a choice.
QCoro::Task<std::optional<QString>> pickSingle(AppContext &app, QWidget *context, QString selectedId);

} // namespace PersonPicker
