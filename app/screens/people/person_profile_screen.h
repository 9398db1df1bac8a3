#pragma once

#include "models/account.h"
#include "models/json.h"
#include "models/person.h"
#include "models/person_relation.h"
#include "models/task.h"
#include "models/transaction.h"
#include "screens/people/person_profile_logic.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class AppContext;
class BusyIndicator;
class OfflineBanner;
class PageTitleBar;
class QScrollArea;
class QVBoxLayout;

// The read-only dossier of one person: header, one line of advice, and the
// cards "往来", "承诺", "日子", "网络" and "联系方式". One load gathers the
// person, relations, all persons, linked tasks and money records and the
// accounts (the IOU account with this person) in parallel.
class PersonProfileScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTargetMoney = QStringLiteral("person.profile.money");

    PersonProfileScreen(AppContext &context, Json person, QWidget *parent = nullptr);
    ~PersonProfileScreen() override;

    const Person &person() const { return m_person; }
    const QList<PersonRelation> &relations() const { return m_relations; }
    const QList<Task> &tasks() const { return m_tasks; }
    const QList<Transaction> &records() const { return m_records; }
    const QHash<QString, QString> &names() const { return m_names; }
    const std::optional<Account> &iouAccount() const { return m_iou; }
    bool isLoading() const { return m_loading; }
    // The last load could not reach the service and shows the local copy.
    bool isOffline() const { return m_offline; }
    OfflineBanner *offlineBanner() const { return m_banner; }
    PersonProfileLogic::Derived derived() const;
    PersonProfileLogic::Insight insight() const;
    QString title() const;

    QCoro::Task<void> load();
    // A new load unless one is running (the title bar's button, F5, a pull).
    void refresh();
    QCoro::Task<void> openEditor();
    void openProfileOf(const QString &id, const QString &name);

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppContext &m_context;
    void rebuild();
    QWidget *header();
    QWidget *insightBox(const PersonProfileLogic::Insight &insight);
    QWidget *moneyCard(const PersonProfileLogic::Derived &d);
    QWidget *promisesCard(const PersonProfileLogic::Derived &d);
    QWidget *datesCard(const PersonProfileLogic::Derived &d);
    QWidget *networkCard(const PersonProfileLogic::Derived &d);
    QWidget *contactsCard(const PersonProfileLogic::Derived &d);

    Person m_person;
    QList<PersonRelation> m_relations;
    QList<Task> m_tasks;
    QList<Transaction> m_records;
    QHash<QString, QString> m_names;
    std::optional<Account> m_iou;
    bool m_loading = true;
    bool m_started = false;
    bool m_offline = false;

    PageTitleBar *m_bar;
    OfflineBanner *m_banner;
    QScrollArea *m_scroll;
    QVBoxLayout *m_cards;
};
