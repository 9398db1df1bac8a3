#include "screens/network/network_persons.h"

#include "services/person_service.h"

#include <QSet>

namespace NetworkPersons {

QCoro::Task<QList<Person>> loadAll(PersonService &service, QString userId)
{
    QList<Person> all;
    QSet<QString> seen;
    // A bound on the pages: a service that keeps answering full pages of
    // the same records cannot hold the loop.
    for (int page = 1; page <= 10000; ++page) {
        QCoro::Task<QList<Person>> asking = service.getPersons(page, kPage, userId);
        const QList<Person> batch = co_await std::move(asking);
        const bool fromCache = service.listFromCache;
        int added = 0;
        for (const Person &p : batch) {
            const QString id = p.id();
            if (!p.isActive() || (!id.isEmpty() && seen.contains(id)))
                continue;
            if (!userId.isEmpty() && fromCache && !p.userId().isEmpty() && p.userId() != userId)
                continue;
            seen.insert(id);
            all.append(p);
            ++added;
        }
        // The local copy comes whole; a short page is the last one.
        if (fromCache || batch.size() < kPage || added == 0)
            break;
    }
    co_return all;
}

} // namespace NetworkPersons
