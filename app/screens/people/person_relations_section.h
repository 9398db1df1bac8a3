#pragma once

#include "controls/collapsible_card.h"
#include "models/json.h"
#include "models/person.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class AppContext;

// The "人脉图谱" section of the person editor: the relation statistics, who
// introduced the person, the graph / path / add buttons and the first ten
// relations with a "管理关系" dialog to delete them.
//
// For an existing person (a non-empty id) the relations are the service's,
// loaded by load() and deleted through PersonService. For a new person they
// are pending: kept here (addPending, removePending) until the editor saves
// the person and creates them. "添加关系" emits addRequested(); the editor
// runs the add dialog and calls addPending() or load() after it.
class PersonRelationsSection : public CollapsibleCard {
    Q_OBJECT
public:
    PersonRelationsSection(AppContext &context, const QString &personId, QWidget *parent = nullptr);

    bool isNew() const { return m_personId.isEmpty(); }
    const std::vector<Json> &relations() const { return m_relations; }
    const std::vector<Json> &pending() const { return m_pending; }
    // The relations shown (pending ones for a new person).
    const std::vector<Json> &shown() const { return isNew() ? m_pending : m_relations; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> introducedBy() const { return m_introducedBy; }

    // The persons that name the other ends (and the add dialog's candidates).
    void setPersons(const QList<Person> &persons);
    QHash<QString, QString> namesById() const;
    void setIntroducedBy(std::optional<QString> personId);
    // The current name of the person, for the graph and path views.
    void setNameSource(std::function<QString()> name) { m_name = std::move(name); }

    void addPending(const QString &relatedPersonId, const QString &type, const QString &label);
    void removePending(const QString &id);
    // Active persons other than this one who are not yet related to it.
    QList<Person> candidates() const;

    // Loads the relations of an existing person (nothing for a new one or
    // without a sign-in); a failure keeps the ones shown.
    QCoro::Task<void> load();
    // "管理关系" / "待建立关系": every relation with a delete button.
    QCoro::Task<void> showManageDialog();

signals:
    void addRequested();
    // After the content was made anew (the editor re-chains its Tab order).
    void rebuilt();

private:
    AppContext &m_context;
    void rebuild();

    QString m_personId;
    QList<Person> m_persons;
    std::vector<Json> m_relations;
    std::vector<Json> m_pending;
    bool m_loading = false;
    std::optional<QString> m_introducedBy;
    std::function<QString()> m_name;
};
