#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

class QWidget;

// Modal pickers of a date and of a time of day: "取消", Escape or a click
// beside it gives none, "确定" the choice. The date picker is a month
// calendar offering the days of [first, last] (an invalid bound leaves that
// side open; other days are greyed out); it opens on `initial` (kept within
// the range), and a double click or Enter on a day also gives that day.
//   if (auto day = co_await pickDate(this, date, QDate(2020, 1, 1), QDate(2030, 1, 1))) ...
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last,
                                           QString title = QStringLiteral("选择日期"));
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial,
                                           QString title = QStringLiteral("选择时间"));
