/*
 * Keeps the loaded list of persons and a separate list of search results in step with the person
 * service. An operation that calls the service raises a loading flag, notifies, awaits the answer
 * through run(), then stores the outcome and notifies again. Loading goes page by page: loadMore()
 * moves the page on and hands over to loadPersons(), which falls back to the local copy when a
 * first page fails. The error flag also marks a list that came from that copy.
 */
#include "providers/person_provider.h"

#include "services/local_database.h"
#include "services/service_request.h"
#include "utils/log_categories.h"

#include <QSet>

PersonProvider::PersonProvider(PersonService *service, QObject *parent)
    : ProviderBase(parent)
    , m_service(service)
{
}

void PersonProvider::append(const QList<Person> &page)
{
    if (m_persons.isEmpty()) {
        // Nothing held yet: the page itself, shared rather than copied,
        // unless it repeats an id.
        QSet<QString> ids;
        ids.reserve(page.size());
        bool repeats = false;
        for (const Person &p : page) {
            const QString id = p.id();
            if (id.isEmpty())
                continue;
            if (ids.contains(id)) {
                repeats = true;
                break;
            }
            ids.insert(id);
        }
        if (!repeats) {
            m_persons = page;
            return;
        }
    }
    // Merges by id, the first record of an id winning: with a, b held, a page of b, c gives a, b,
    // c. Records without an id cannot be compared, so they are all kept.
    QSet<QString> held;
    // Reading through a const view keeps a shared list from detaching into a copy.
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

QCoro::Task<void> PersonProvider::loadPersons(QString userId, bool reset)
{
    if (reset) {
        m_page = 1;
        m_persons.clear();
        m_searchResults.clear();
        m_isSearching = false;
    }
    // During loadMore() its own flag stands for the load, so the general one is not raised.
    if (!m_isLoadingMore)
        setLoading(true);
    setHasError(false);
    notify();

    // Taken before the wait, because a sign-out meanwhile could change the token and with it the
    // offline decision below.
    const bool signedIn = m_service->token().has_value();
    auto loading = m_service->getPersons(m_page, kPageSize, userId);
    const std::optional<QList<Person>> page =
        co_await run(std::move(loading), QStringLiteral("加载失败，请稍后重试"));
    if (page) {
        if (reset)
            m_persons = *page;
        else
            append(*page);
        // A full page suggests another one; when the last page is exactly full, the next load
        // comes back empty and ends it.
        m_hasMore = page->size() > kPageSize - 1;
        // A signed-in load the service could not answer shows the local copy.
        const bool offline = signedIn && m_service->listFromCache;
        setHasError(offline);
        if (offline)
            setErrorText(kOfflineNotice);
    } else if (reset) {
        // Only a failed reset looks here; a failed later page leaves the list already shown.
        co_await _loadFromCache(userId);
    }
    if (!m_isLoadingMore)
        setLoading(false);
    notify();
}

QCoro::Task<void> PersonProvider::_loadFromCache(QString userId)
{
    const std::optional<QString> user = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
    auto reading = m_service->database().getCachedPersons(user);
    std::optional<std::vector<Json>> rows;
    try {
        // This run() gets no message text; a failed read is caught and logged below, and the list
        // stays as it was.
        rows = co_await run(std::move(reading));
    } catch (const std::exception &error) {
        qCWarning(lcPersons).noquote() << "PersonProvider: cache load error:" << error.what();
        co_return;
    }
    if (!rows || rows->empty())
        co_return;
    QList<Person> persons;
    persons.reserve(qsizetype(rows->size()));
    for (Json &row : *rows)
        persons.append(ServiceRequest::recordFromCache<Person>(std::move(row)));
    m_persons = persons;
    setHasError(true);
    setErrorText(kOfflineNotice);
    // Only the elements were moved from, so the vector still reports its full size.
    qCDebug(lcPersons).noquote() << "PersonProvider: loaded" << rows->size() << "records from cache";
}

QCoro::Task<void> PersonProvider::loadMore(QString userId)
{
    // A running load blocks another, since they share the page number and the list.
    if (!m_hasMore || isLoading() || m_isLoadingMore)
        co_return;
    m_page += 1;
    m_isLoadingMore = true;
    notify();
    // Stops here (OwnerGone) when the provider goes meanwhile.
    co_await loadPersons(userId, false);
    m_isLoadingMore = false;
    notify();
}

QCoro::Task<void> PersonProvider::searchPersons(QString query)
{
    if (query.trimmed().isEmpty()) {
        m_searchResults.clear();
        m_isSearching = false;
        notify();
        co_return;
    }
    m_isSearching = true;
    setLoading(true);
    notify();
    auto searching = m_service->searchPersons(query);
    const std::optional<QList<Person>> found =
        co_await run(std::move(searching), QStringLiteral("搜索失败，请稍后重试"));
    // A failed search shows as no results, with m_isSearching still set.
    m_searchResults = found.value_or(QList<Person>());
    setLoading(false);
    notify();
}

QCoro::Task<void> PersonProvider::refreshFromCache(QString userId)
{
    setLoading(true);
    notify();
    co_await _loadFromCache(userId);
    setLoading(false);
    notify();
}

QCoro::Task<std::optional<Json>> PersonProvider::addPerson(QString userId, PersonFields fields)
{
    setLoading(true);
    notify();
    auto creating = m_service->createPerson(fields, userId);
    const std::optional<Json> result = co_await run(std::move(creating), QStringLiteral("添加失败，请稍后重试"));
    if (!result) {
        setHasError(true);
    } else if (result->is_object()) {
        m_persons.prepend(Person(*result));
        // An object without an "id" is listed and counted as well, but raises the error flag.
        setHasError(!result->contains("id"));
        m_createdCount += 1;
    }
    setLoading(false);
    notify();
    co_return result;
}

QCoro::Task<void> PersonProvider::updatePerson(QString id, PersonFields fields)
{
    setLoading(true);
    notify();
    // The category is overwritten whatever the caller gave; fields is a by-value copy, so the
    // caller's own stays unchanged.
    fields.category = QStringLiteral("other");
    const std::optional<QString> relationType = fields.myRelationType;
    auto updating = m_service->updatePerson(id, relationType, fields);
    const std::optional<Json> result = co_await run(std::move(updating), QStringLiteral("更新失败，请稍后重试"));
    if (result && result->is_object() && result->contains("id")) {
        for (Person &p : m_persons) {
            if (p.id() == id) {
                p = Person(*result);
                break;
            }
        }
        setHasError(false);
    }
    setLoading(false);
    notify();
}

QCoro::Task<void> PersonProvider::deletePerson(QString id)
{
    setLoading(true);
    notify();
    auto deleting = m_service->deletePerson(id);
    const auto result = co_await run(std::move(deleting), QStringLiteral("删除失败，请稍后重试"));
    if (result) {
        const auto sameId = [&id](const Person &p) { return p.id() == id; };
        // Both lists may hold the person, so both drop it.
        m_persons.removeIf(sameId);
        m_searchResults.removeIf(sameId);
        setHasError(false);
        notify();
    } else {
        setHasError(true);
    }
    setLoading(false);
    notify();
}

void PersonProvider::setAll(const std::vector<Json> &persons)
{
    QList<Person> list;
    list.reserve(qsizetype(persons.size()));
    for (const Json &p : persons)
        list.append(Person(p));
    m_persons = list;
    notify();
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
        // A known id is skipped, so the held record stays as it is. With a, b held, giving b, c, d
        // ends as c, d, a, b.
        if (id.isEmpty() || known.contains(id))
            continue;
        known.insert(id);
        collected.append(p);
    }
    if (collected.isEmpty())
        return;
    m_persons = collected + m_persons;
    notify();
}

void PersonProvider::markPersonsImported()
{
    // Counts one per call, however many persons were imported; the list itself is untouched.
    m_createdCount += 1;
    notify();
}
