#pragma once

#include "models/person.h"
#include "services/person_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// The observable person list the people screens read and change. Persons
// are loaded in pages of 50; a search temporarily replaces what persons()
// returns. Every change is followed by changed(). No operation throws:
// failures become error() (a Chinese message) and hasError().
class PersonProvider : public QObject {
    Q_OBJECT

public:
    static constexpr int kPageSize = PersonService::kPageSize;
    static inline const QString kOfflineNotice = QStringLiteral("离线模式 - 显示缓存数据");

    // The process-wide instance (created on first use, on the UI thread).
    static PersonProvider &instance();
    // A provider over `service` (the process-wide one when null).
    explicit PersonProvider(PersonService *service = nullptr, QObject *parent = nullptr);

    // searchResults() while a search is shown, otherwise the held list.
    QList<Person> persons() const { return m_isSearching ? m_searchResults : m_persons; }
    const QList<Person> &heldPersons() const { return m_persons; }
    const QList<Person> &searchResults() const { return m_searchResults; }
    bool isSearching() const { return m_isSearching; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    std::optional<QString> error() const { return m_error; }
    // The last operation failed, or the list came from the local database
    // after a failed load (the list screen then shows the offline banner).
    bool hasError() const { return m_hasError; }
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    // Persons created plus contact imports that imported someone, since start.
    int createdCount() const { return m_createdCount; }

    // Loads page `page()` (page 1 and a fresh list with `reset`); without
    // reset the page is appended, skipping persons whose id is already held.
    QCoro::Task<void> loadPersons(std::optional<QString> token, QString userId, bool reset = false);
    // The next page, when hasMore() and nothing is loading.
    QCoro::Task<void> loadMore(std::optional<QString> token, QString userId);
    // A blank query shows the held list again.
    QCoro::Task<void> searchPersons(QString query, std::optional<QString> token);
    // The user's persons from the local database.
    QCoro::Task<void> refreshFromCache(QString userId);
    // Creates a person for `userId` (the signed-in user); the new person is
    // put first. Returns the service's result, or none when it failed.
    QCoro::Task<std::optional<Json>> addPerson(std::optional<QString> token, QString userId, PersonFields fields);
    // Updates with `fields` (their myRelationType as the relation type;
    // category is always sent as "other").
    QCoro::Task<void> updatePerson(QString id, std::optional<QString> token, PersonFields fields);
    QCoro::Task<void> deletePerson(QString id, std::optional<QString> token);

    // The held list becomes these persons.
    void setAll(const std::vector<Json> &persons);
    // Puts persons not held yet (by non-empty id) in front of the held list;
    // held persons stay as they are.
    void upsertPersons(const std::vector<Json> &persons);
    void markPersonsImported();

signals:
    void changed();

private:
    QCoro::Task<void> _loadFromCache(QString userId);
    void setError(std::exception_ptr error, const QString &fallback);

    PersonService *m_service;
    QList<Person> m_persons;
    QList<Person> m_searchResults;
    bool m_isSearching = false;
    bool m_isLoading = false;
    bool m_isLoadingMore = false;
    std::optional<QString> m_error;
    bool m_hasError = false;
    int m_page = 1;
    bool m_hasMore = false;
    int m_createdCount = 0;
};
