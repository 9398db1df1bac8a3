#pragma once

#include <QByteArrayView>

namespace srv {

// One row of a result being read, column by column, without conversions
// through QVariant. Texts are UTF-8 and stay valid until the next call.
class RowView
{
public:
    virtual ~RowView() = default;
    virtual bool isNull(int column) const = 0;
    virtual QByteArrayView text(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
};

} // namespace srv
