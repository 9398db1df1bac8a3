#pragma once

#include <QString>
#include <QtGlobal>

// Sums over the transactions of a period, in whole cents (amounts rounded
// half away from zero, as toCents rounds them).

// Income, expense and transfers of a period. A transaction is income for
// direction "income", a transfer for "transfer", an expense otherwise (an
// absent or unknown direction included); transfers count apart.
struct PeriodTotals {
    qint64 incomeCents = 0;
    qint64 expenseCents = 0;
    qint64 transferCents = 0;
    int transferCount = 0;
    qint64 balanceCents() const { return incomeCents - expenseCents; }
    friend bool operator==(const PeriodTotals &, const PeriodTotals &) = default;
};

// The sum of one group of the statistics page (a category or a note).
struct GroupTotal {
    QString name;
    qint64 cents = 0;
    friend bool operator==(const GroupTotal &, const GroupTotal &) = default;
};
