#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// A bottom sheet of options: the bold title, one row per option with a
// blue tick at `current`; a tap (or Return on a row) closes it with that
// option's index. Closing it otherwise gives none and changes nothing.
QCoro::Task<std::optional<int>> showOptionSheet(QWidget *context, QString title, QStringList options,
                                                int current);
