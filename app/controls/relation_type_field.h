#pragma once

#include "controls/type_field.h"

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class AppContext;

// The relation type of a person ("我与TA的关系"): a TypeField over the
// user's relation types with an edit button that opens RelationTypesEditor.
// A type not in the list is offered as an extra option. The options follow
// the context's RelationTypesProvider.
class RelationTypeField : public QWidget {
    Q_OBJECT
public:
    RelationTypeField(AppContext &app, QString type, std::function<void(const QString &)> onChanged,
                      QString label = QStringLiteral("我与TA的关系"), QWidget *parent = nullptr);

    // The type shown: the given one when not blank, else "我的联系人".
    QString currentType() const { return m_current; }
    void setType(const QString &type);
    TypeField *typeField() const { return m_field; }

    // The options for `current` over `types` (current appended when absent).
    static QList<TypeOption> optionsFor(const QStringList &types, const QString &current);

    // The editor flow (also run by the edit button).
    QCoro::Task<void> editTypes();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshOptions();

    AppContext &m_app;
    QString m_given;
    QString m_current;
    std::function<void(const QString &)> m_onChanged;
    TypeField *m_field;
    bool m_loaded = false;
};
