#pragma once

#include "controls/dialog_card.h"
#include "models/person.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

class DropDownBox;
class QLineEdit;
class QPushButton;
class QWidget;

// The "添加关系" dialog of the person editor: the related person (a
// searchable drop-down over the candidates), the relation type and an
// optional label. "添加" with a typed name that matches no candidate shows
// "请选择关联人" and keeps the dialog open; otherwise it emits chosen() and
// the owner decides when the dialog closes (after a save, say).
class AddRelationDialog : public DialogCard {
    Q_OBJECT
public:
    // `types`: the user's relation types offered in the type box.
    AddRelationDialog(const QList<Person> &candidates, const QStringList &types, QWidget *parent = nullptr);

    // The id of the candidate whose name is typed, or empty.
    QString chosenPersonId() const;
    QString relationType() const;
    // The label, trimmed.
    QString relationLabel() const;

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

    // Shown instead of the dialog when nobody can be related: explains why;
    // for an existing person it offers "去添加联系人". True when that was
    // chosen.
    static QCoro::Task<bool> explainNoCandidates(QWidget *context, bool newPerson);

signals:
    void chosen(const QString &personId, const QString &type, const QString &label);

private:
    DropDownBox *m_person;
    DropDownBox *m_type;
    QLineEdit *m_label;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};
