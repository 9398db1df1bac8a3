#include "providers/person_provider.h"

#include "services/local_database.h"
#include "services/service_request.h"
#include "utils/api_error.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

PersonProvider &PersonProvider::instance()
{
    // Lives until the process ends, like the other shared state objects.
    static auto *provider = new PersonProvider();
    return *provider;
}

PersonProvider::PersonProvider(PersonService *service, QObject *parent)
    : QObject(parent)
    , m_service(service ? service : &PersonService::instance())
{
}

void PersonProvider::setError(std::exception_ptr error, const QString &fallback)
{
    m_error = AppError::from(error, fallback);
}

QCoro::Task<void> PersonProvider::loadPersons(std::optional<QString> token, QString userId, bool reset)
{
    // Every coroutine here stops touching the object once it is deleted
    // while a call is out (`self` is checked after each wait).
    const QPointer<PersonProvider> self(this);
    if (reset) {
        m_page = 1;
        m_persons.clear();
        m_searchResults.clear();
        m_isSearching = false;
    }
    if (!m_isLoadingMore)
        m_isLoading = true;
    m_hasError = false;
    emit changed();

    std::exception_ptr failure;
    try {
        m_service->token = token;
        const QList<Person> page = co_await m_service->getPersons(m_page, kPageSize, userId);
        if (!self)
            co_return;
        if (reset) {
            m_persons = page;
        } else {
            QSet<QString> held;
            for (const Person &p : std::as_const(m_persons)) {
                if (!p.id().isEmpty())
                    held.insert(p.id());
            }
            for (const Person &p : page) {
                const QString id = p.id();
                if (id.isEmpty() || !held.contains(id)) {
                    m_persons.append(p);
                    if (!id.isEmpty())
                        held.insert(id);
                }
            }
        }
        m_hasMore = page.size() > kPageSize - 1;
        // A signed-in load the service could not answer shows the local copy.
        m_hasError = token.has_value() && m_service->listFromCache;
        if (m_hasError)
            m_error = kOfflineNotice;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setError(failure, QStringLiteral("加载失败，请稍后重试"));
        if (reset)
            co_await _loadFromCache(userId);
            if (!self)
                co_return;
    }
    if (!m_isLoadingMore)
        m_isLoading = false;
    emit changed();
}

QCoro::Task<void> PersonProvider::_loadFromCache(QString userId)
{
    const QPointer<PersonProvider> self(this);
    try {
        const std::optional<QString> user = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
        const std::vector<Json> rows = co_await m_service->database().getCachedPersons(user);
        if (!self)
            co_return;
        if (!rows.empty()) {
            QList<Person> persons;
            persons.reserve(qsizetype(rows.size()));
            for (const Json &row : rows)
                persons.append(Person(ServiceRequest::fromCache(row)));
            m_persons = persons;
            m_hasError = true;
            m_error = kOfflineNotice;
            qDebug().noquote() << "PersonProvider: loaded" << rows.size() << "records from cache";
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "PersonProvider: cache load error:" << error.what();
    }
}

QCoro::Task<void> PersonProvider::loadMore(std::optional<QString> token, QString userId)
{
    const QPointer<PersonProvider> self(this);
    if (!m_hasMore || m_isLoading || m_isLoadingMore)
        co_return;
    m_page += 1;
    m_isLoadingMore = true;
    emit changed();
    co_await loadPersons(token, userId, false);
    if (!self)
        co_return;
    m_isLoadingMore = false;
    emit changed();
}

QCoro::Task<void> PersonProvider::searchPersons(QString query, std::optional<QString> token)
{
    const QPointer<PersonProvider> self(this);
    if (query.trimmed().isEmpty()) {
        m_searchResults.clear();
        m_isSearching = false;
        emit changed();
        co_return;
    }
    m_isSearching = true;
    m_isLoading = true;
    emit changed();
    std::exception_ptr failure;
    try {
        m_service->token = token;
        m_searchResults = co_await m_service->searchPersons(query);
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setError(failure, QStringLiteral("搜索失败，请稍后重试"));
        m_searchResults.clear();
    }
    m_isLoading = false;
    emit changed();
}

QCoro::Task<void> PersonProvider::refreshFromCache(QString userId)
{
    const QPointer<PersonProvider> self(this);
    m_isLoading = true;
    emit changed();
    co_await _loadFromCache(userId);
    if (!self)
        co_return;
    m_isLoading = false;
    emit changed();
}

QCoro::Task<std::optional<Json>> PersonProvider::addPerson(std::optional<QString> token, QString userId,
                                                           PersonFields fields)
{
    const QPointer<PersonProvider> self(this);
    m_isLoading = true;
    emit changed();
    std::optional<Json> result;
    std::exception_ptr failure;
    try {
        m_service->token = token;
        result = co_await m_service->createPerson(fields, userId);
        if (!self)
            co_return std::nullopt;
        if (result->is_object()) {
            m_persons.prepend(Person(*result));
            m_hasError = !result->contains("id");
            m_createdCount += 1;
        }
    } catch (...) {
        failure = std::current_exception();
        result.reset();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        setError(failure, QStringLiteral("添加失败，请稍后重试"));
        m_hasError = true;
    }
    m_isLoading = false;
    emit changed();
    co_return result;
}

QCoro::Task<void> PersonProvider::updatePerson(QString id, std::optional<QString> token, PersonFields fields)
{
    const QPointer<PersonProvider> self(this);
    m_isLoading = true;
    emit changed();
    std::exception_ptr failure;
    try {
        m_service->token = token;
        fields.category = QStringLiteral("other");
        const std::optional<QString> relationType = fields.myRelationType;
        const Json result = co_await m_service->updatePerson(id, relationType, fields);
        if (!self)
            co_return;
        if (result.is_object() && result.contains("id")) {
            for (Person &p : m_persons) {
                if (p.id() == id) {
                    p = Person(result);
                    break;
                }
            }
            m_hasError = false;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setError(failure, QStringLiteral("更新失败，请稍后重试"));
    m_isLoading = false;
    emit changed();
}

QCoro::Task<void> PersonProvider::deletePerson(QString id, std::optional<QString> token)
{
    const QPointer<PersonProvider> self(this);
    m_isLoading = true;
    emit changed();
    std::exception_ptr failure;
    try {
        m_service->token = token;
        co_await m_service->deletePerson(id);
        if (!self)
            co_return;
        const auto sameId = [&id](const Person &p) { return p.id() == id; };
        m_persons.removeIf(sameId);
        m_searchResults.removeIf(sameId);
        m_hasError = false;
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setError(failure, QStringLiteral("删除失败，请稍后重试"));
        m_hasError = true;
    }
    m_isLoading = false;
    emit changed();
}

void PersonProvider::setAll(const std::vector<Json> &persons)
{
    QList<Person> list;
    list.reserve(qsizetype(persons.size()));
    for (const Json &p : persons)
        list.append(Person(p));
    m_persons = list;
    emit changed();
}

void PersonProvider::upsertPersons(const std::vector<Json> &persons)
{
    if (persons.empty())
        return;
    QSet<QString> known;
    for (const Person &p : std::as_const(m_persons)) {
        if (!p.id().isEmpty())
            known.insert(p.id());
    }
    QList<Person> collected;
    for (const Json &map : persons) {
        const Person p(map);
        const QString id = p.id();
        if (id.isEmpty() || known.contains(id))
            continue;
        known.insert(id);
        collected.append(p);
    }
    if (collected.isEmpty())
        return;
    m_persons = collected + m_persons;
    emit changed();
}

void PersonProvider::markPersonsImported()
{
    m_createdCount += 1;
    emit changed();
}
