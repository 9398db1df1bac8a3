#pragma once

#include "models/json.h"
#include "models/person.h"
#include "models/task.h"
#include "models/transaction.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>
#include <vector>

class CollapsibleCard;
class FormField;
class PageTitleBar;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class RelationTypeField;
class FlowLayout;

// Creates a new person ("新增联系人") or edits one ("联系人详情"): the
// person's fields, typed contact entries, tags, the relation type, the
// relations to other persons (pending ones for a new person), and for an
// existing person the linked tasks and money records. Saving goes through
// PersonProvider; relations through PersonService. Closes after a save.
class PersonDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit PersonDetailScreen(std::optional<Json> person = std::nullopt, QWidget *parent = nullptr);
    ~PersonDetailScreen() override;

    bool isNew() const { return m_personId.isEmpty(); }
    QString personId() const { return m_personId; }
    QString title() const;

    // Editor state.
    QList<ContactEntry> contacts() const { return m_contacts; }
    QStringList tags() const { return m_tags; }
    QString relationType() const { return m_relationType; }
    const std::vector<Json> &relations() const { return m_relations; }
    const std::vector<Json> &pendingRelations() const { return m_pending; }
    const QList<Person> &allPersons() const { return m_allPersons; }
    const QList<Task> &linkedTasks() const { return m_tasks; }
    const QList<Transaction> &linkedTransactions() const { return m_transactions; }
    std::optional<QString> introducedBy() const { return m_introducedBy; }
    bool relationsLoading() const { return m_relationsLoading; }
    bool linkedLoading() const { return m_linkedLoading; }
    // The relations the section shows (pending for a new person).
    const std::vector<Json> &shownRelations() const { return isNew() ? m_pending : m_relations; }
    QHash<QString, QString> namesById() const;

    FormField *nameField() const { return m_name; }
    FormField *companyField() const { return m_company; }
    FormField *titleField() const { return m_titleField; }
    FormField *valueScoreField() const { return m_valueScore; }
    QPlainTextEdit *notesField() const { return m_notes; }
    RelationTypeField *relationTypeField() const { return m_typeField; }
    QPushButton *saveButton() const { return m_save; }

    // Operations, as the controls run them.
    void addContact();
    void removeContact(int index);
    void setContactType(int index, const QString &type);
    void setContactValue(int index, const QString &value);
    void showTagInput();
    // Adds the trimmed text when new; false leaves the input open.
    bool addTag(const QString &text);
    void removeTag(int index);
    void setRelationType(const QString &type);
    void addPendingRelation(const QString &relatedPersonId, const QString &type, const QString &label);
    void removePendingRelation(const QString &id);

    QCoro::Task<void> startUp();
    QCoro::Task<void> loadAllPersons();
    QCoro::Task<void> loadRelations();
    QCoro::Task<void> loadLinkedData();
    QCoro::Task<void> refreshFromService();
    QCoro::Task<void> save();
    QCoro::Task<void> dial(QString value);
    QCoro::Task<void> showAddRelationDialog();
    QCoro::Task<void> showManageRelationsDialog();
    // Candidates of the add-relation dialog.
    QList<Person> relationCandidates() const;

    // Removes the editor from its page stack.
    void close();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm(QVBoxLayout *form);
    void rebuildContacts();
    void rebuildTags();
    void rebuildRelations();
    void rebuildLinked();
    void fillFromMap(const Json &map);

    std::optional<Json> m_input;
    QString m_personId;

    QList<ContactEntry> m_contacts;
    QStringList m_tags;
    QString m_relationType;
    std::vector<Json> m_relations;
    std::vector<Json> m_pending;
    bool m_relationsLoading = false;
    std::optional<QString> m_introducedBy;
    QList<Person> m_allPersons;
    QList<Task> m_tasks;
    QList<Transaction> m_transactions;
    bool m_linkedLoading = false;
    bool m_started = false;
    bool m_saving = false;

    PageTitleBar *m_bar;
    FormField *m_name;
    FormField *m_company;
    FormField *m_titleField;
    FormField *m_valueScore;
    QPlainTextEdit *m_notes;
    RelationTypeField *m_typeField;
    QVBoxLayout *m_contactRows;
    QWidget *m_contactsHint;
    FlowLayout *m_tagChips;
    QWidget *m_tagInputRow;
    QLineEdit *m_tagInput;
    CollapsibleCard *m_relationCard;
    CollapsibleCard *m_linkedCard = nullptr;
    QPushButton *m_save;
};
