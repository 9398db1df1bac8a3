#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

// The standard delete confirmation: the title as heading, the message as
// text, "取消" (gives false) and a red filled "删除" (gives true). Any other
// way of closing it (Escape, a click beside it) gives false.
//   if (co_await showConfirm(this, "确定删除「" + name + "」吗？", "删除联系人")) ...
QCoro::Task<bool> showConfirm(QWidget *context, QString message, QString title);

// A one-line text prompt headed by the title: the field is focused at once,
// shows `hint` while empty and starts with `initial`. "取消" gives none; the
// confirm button (or Return in the field) gives the trimmed text, but only
// when it is not empty (otherwise the prompt stays open).
QCoro::Task<std::optional<QString>> showTextPrompt(QWidget *context, QString confirmLabel,
                                                   QString hint, QString title,
                                                   QString initial = {});
