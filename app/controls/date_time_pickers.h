#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

class QWidget;

// Modal pickers of a date and of a time of day: "取消" or closing gives
// none, "确定" the choice. The date picker offers [first, last] and starts
// at `initial` (kept within the range).
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last,
                                           QString title = QStringLiteral("选择日期"));
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial,
                                           QString title = QStringLiteral("选择时间"));
