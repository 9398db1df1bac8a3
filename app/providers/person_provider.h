#pragma once

#include "models/person.h"
#include "providers/provider_base.h"
#include "services/person_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The observable person list the people screens read and change. Persons
// are loaded in pages of 50; a search temporarily replaces what persons()
// returns. Every change is followed by changed(). No operation throws a
// failure: failures become error() (a Chinese message) and hasError(). An
// operation whose provider is deleted while it waits stops there
// (ProviderBase::run).
class PersonProvider : public ProviderBase {
    Q_OBJECT

public:
    static constexpr int kPageSize = PersonService::kPageSize;
    static inline const QString kOfflineNotice = QStringLiteral("离线模式 - 显示缓存数据");

    // A provider over `service` (which outlives it).
    explicit PersonProvider(PersonService *service, QObject *parent = nullptr);

    // searchResults() while a search is shown, otherwise the held list.
    QList<Person> persons() const { return m_isSearching ? m_searchResults : m_persons; }
    const QList<Person> &heldPersons() const { return m_persons; }
    const QList<Person> &searchResults() const { return m_searchResults; }
    bool isSearching() const { return m_isSearching; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    // hasError(): the last operation failed, or the list came from the local
    // database after a failed load (the list screen then shows the offline
    // banner).
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    // Persons created plus contact imports that imported someone, since start.
    int createdCount() const { return m_createdCount; }

    // Loads page `page()` (page 1 and a fresh list with `reset`); without
    // reset the page is appended, skipping persons whose id is already held.
    QCoro::Task<void> loadPersons(QString userId, bool reset = false);
    // The next page, when hasMore() and nothing is loading.
    QCoro::Task<void> loadMore(QString userId);
    // A blank query shows the held list again.
    QCoro::Task<void> searchPersons(QString query);
    // The user's persons from the local database.
    QCoro::Task<void> refreshFromCache(QString userId);
    // Creates a person for `userId` (the signed-in user); the new person is
    // put first. Returns the service's result, or none when it failed.
    QCoro::Task<std::optional<Json>> addPerson(QString userId, PersonFields fields);
    // Updates with `fields` (their myRelationType as the relation type;
    // category is always sent as "other").
    QCoro::Task<void> updatePerson(QString id, PersonFields fields);
    QCoro::Task<void> deletePerson(QString id);

    // The held list becomes these persons.
    void setAll(const std::vector<Json> &persons);
    // Puts persons not held yet (by non-empty id) in front of the held list;
    // held persons stay as they are.
    void upsertPersons(const std::vector<Json> &persons);
    void markPersonsImported();

private:
    QCoro::Task<void> _loadFromCache(QString userId);
    void append(const QList<Person> &page);

    PersonService *m_service;
    QList<Person> m_persons;
    QList<Person> m_searchResults;
    bool m_isSearching = false;
    bool m_isLoadingMore = false;
    int m_page = 1;
    bool m_hasMore = false;
    int m_createdCount = 0;
};
