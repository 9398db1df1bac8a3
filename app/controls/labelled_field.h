#pragma once

#include <QString>

class QWidget;

// `field` under its small grey caption; the caption is the field's buddy
// (its accessible name too), so Alt+key and screen readers reach the field.
QWidget *labelledField(const QString &caption, QWidget *field);
