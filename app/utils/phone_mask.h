#pragma once

#include <QString>

// A bound phone number as the account screens show it: a number of exactly
// 11 characters keeps its first three and last four ("138****5678"); a
// number of any other length is shown unchanged.
QString maskPhone(const QString &phone);
