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

class AppContext;
class OfflineBanner;
class FormField;
class PageTitleBar;
class PersonLinkedRecordsCard;
class PersonRelationsSection;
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
// The relations live in a PersonRelationsSection, the linked records in a
// PersonLinkedRecordsCard and "添加关系" is an AddRelationDialog; the
// editor loads the persons and records and hands them to those parts.
class PersonDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit PersonDetailScreen(AppContext &context, std::optional<Json> person = std::nullopt,
                                QWidget *parent = nullptr);
    ~PersonDetailScreen() override;

    bool isNew() const { return m_personId.isEmpty(); }
    QString personId() const { return m_personId; }
    // Shown while the person comes from the local copy because the service
    // cannot be reached.
    OfflineBanner *offlineBanner() const { return m_banner; }
    QString title() const;

    // Editor state.
    QList<ContactEntry> contacts() const { return m_contacts; }
    QStringList tags() const { return m_tags; }
    QString relationType() const { return m_relationType; }
    const std::vector<Json> &relations() const;
    const std::vector<Json> &pendingRelations() const;
    const QList<Person> &allPersons() const { return m_allPersons; }
    const QList<Task> &linkedTasks() const;
    const QList<Transaction> &linkedTransactions() const;
    std::optional<QString> introducedBy() const;
    bool relationsLoading() const;
    bool linkedLoading() const;
    // The relations the section shows (pending for a new person).
    const std::vector<Json> &shownRelations() const;
    QHash<QString, QString> namesById() const;

    PersonRelationsSection *relationsSection() const { return m_relationCard; }
    // Null for a new person.
    PersonLinkedRecordsCard *linkedRecordsCard() const { return m_linkedCard; }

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
    // The offline banner's retry: asks the service again without touching
    // the form; reloads the relations and linked records once it answers.
    QCoro::Task<void> retryOnline();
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
    AppContext &m_context;
    void buildForm(QVBoxLayout *form);
    void rebuildContacts();
    void rebuildTags();
    // Tab goes through the fields, rows and cards in reading order, then to
    // "保存" (rows added later would otherwise come last).
    void updateTabOrder();
    // Fills the form from a record, leaving alone the fields the user has
    // changed since the editor opened (a fresh copy that arrives late must
    // not overwrite what is being typed).
    void fillFromMap(const Json &map);

    // The parts of the form the user has changed since the editor opened.
    enum Touched : unsigned {
        kNameTouched = 1u << 0,
        kCompanyTouched = 1u << 1,
        kTitleTouched = 1u << 2,
        kNotesTouched = 1u << 3,
        kScoreTouched = 1u << 4,
        kTagsTouched = 1u << 5,
        kContactsTouched = 1u << 6,
        kTypeTouched = 1u << 7,
    };
    void touch(Touched part)
    {
        if (!m_filling)
            m_touched |= part;
    }
    bool touched(Touched part) const { return m_touched & part; }
    unsigned m_touched = 0;
    bool m_filling = false; // the form is being filled, not edited

    std::optional<Json> m_input;
    QString m_personId;
    OfflineBanner *m_banner = nullptr;

    QList<ContactEntry> m_contacts;
    QStringList m_tags;
    QString m_relationType;
    QList<Person> m_allPersons;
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
    PersonRelationsSection *m_relationCard;
    PersonLinkedRecordsCard *m_linkedCard = nullptr;
    QPushButton *m_save;
};
