#pragma once

#include <QString>

#include <optional>

// Service timestamps: UTC, ISO-8601, microseconds, always 27 characters
// ("2025-06-01T08:30:00.000001Z"), so comparing two of them as text compares
// them as times.
namespace srv::Timestamp {

qint64 nowMicros();
QString format(qint64 microsSinceEpoch);
QString now();
// Reads the fixed form above; falls back to any ISO-8601 date-time with a
// zone (or UTC when none is given). Nothing for anything else.
std::optional<qint64> parse(const QString &text);

} // namespace srv::Timestamp
