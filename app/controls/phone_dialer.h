#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// Dialling a telephone number through the platform's link service, for
// every screen with a call button (the person editor, the graph's node
// card, the network map).
namespace PhoneDialer {

// The number to dial: only digits and "+" kept.
QString dialNumber(const QString &value);

// Opens tel:<dialNumber(value)>. Nothing for a value without digits; when
// the platform cannot dial, the toast "无法拨号：<value>"; when opening
// fails, "拨号失败：<reason>" (both over `context`, when it is still there).
QCoro::Task<void> dial(QWidget *context, QString value);

} // namespace PhoneDialer
