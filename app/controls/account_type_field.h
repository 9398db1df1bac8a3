#pragma once

#include "controls/type_field.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>

// "账户类型": a TypeField over account kinds (each shown by its label, a
// user's own kind by its text) with an add button ("新增类型") that asks for
// a new kind's name; a new kind joins the options and becomes the value.
// The current value is offered even when not among the given options; with
// nothing to offer, "cash" is.
class AccountTypeField : public QWidget {
    Q_OBJECT
public:
    AccountTypeField(QString value, QStringList options, std::function<void(const QString &)> onChanged,
                     QWidget *parent = nullptr);

    void setValues(const QString &value, const QStringList &options);
    QString value() const { return m_value; }
    // The options offered now.
    QStringList offered() const { return m_offered; }
    TypeField *typeField() const { return m_field; }

    // The offered options for `value` over `options`.
    static QStringList offeredFor(const QStringList &options, const QString &value);

    // The add button's flow.
    QCoro::Task<void> addType();

private:
    void refresh();
    void choose(const QString &value);

    QString m_value;
    QStringList m_options;
    QStringList m_offered;
    std::function<void(const QString &)> m_onChanged;
    TypeField *m_field;
};
