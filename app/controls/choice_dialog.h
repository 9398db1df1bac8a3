#pragma once

#include <QColor>
#include <QString>

#include <QCoroTask>

class QWidget;

// A modal question with two answers: the title as heading (after an
// optional symbol), the message, a text button for `cancelLabel` (gives
// false) and a filled button for `confirmLabel` (red when `danger`, gives
// true). Escape or a click beside it gives false.
struct ChoiceDialogSpec {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("取消");
    bool danger = true;
    QString icon;       // Material icon name shown before the title; none when empty
    QColor iconColor;
};
QCoro::Task<bool> showChoiceDialog(QWidget *context, ChoiceDialogSpec spec);
