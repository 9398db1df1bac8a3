#pragma once

#include <QString>

class QLabel;

// The program's small shared labels, coloured by Theme text role.
namespace AppLabels {

// A wrapped grey caption line (hints, empty states, section notes).
QLabel *caption(const QString &text, const QString &objectName = {});
// The small caption above a form field.
QLabel *fieldCaption(const QString &text);

} // namespace AppLabels
