#pragma once

#include "models/json.h"

#include <QDate>

#include <optional>

// Dates as the service takes them in queries and bodies: the year in decimal
// (not padded), "-", the month and the day padded to two digits
// (2024-03-05, 987-12-09); null for no date or an invalid one.
Json serviceDate(const std::optional<QDate> &date);
QString serviceDateText(const QDate &date);
