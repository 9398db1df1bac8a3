#pragma once

#include <QDate>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

// A modal month calendar headed by `title`: the days from `first` to `last`
// can be picked (others are greyed out), it opens on `initial` (kept within
// those bounds), and "确定" or a double click/Enter on a day gives that day;
// "取消", Escape or a click beside it gives none. Used by the period
// selector and the transaction and task forms.
//   if (auto day = co_await showDatePicker(this, date, QDate(2020, 1, 1), QDate(2030, 1, 1))) ...
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget *context, QDate initial, QDate first, QDate last,
                                                 QString title = QStringLiteral("选择日期"));
