#pragma once

#include <QColor>
#include <QString>

// The strength of a new password, 0 to 3: 0 for an empty text; otherwise one
// point each for 6 or more characters, for more than 9 characters, for both
// a Latin letter and a digit, and for a character that is neither; capped
// at 3.
int passwordStrength(const QString &password);
// "弱", "中", "强" for 1..3; empty for 0.
QString passwordStrengthLabel(int score);
// Red, amber, green for 1..3; light grey for 0.
QColor passwordStrengthColor(int score);
