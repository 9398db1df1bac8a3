/*
 * Reads one user's person names from the local database and turns a std::exception into a logged
 * warning, so a caller that awaits it gets an empty map.
 */
#include "screens/today/person_names.h"

#include "models/json.h"
#include "services/local_database.h"
#include "utils/log_categories.h"

QCoro::Task<TaskListLogic::PersonNames> loadPersonNames(LocalDatabase &database, QString userId)
{
    TaskListLogic::PersonNames names;
    try {
        QCoro::Task<QHash<QString, QString>> reading = database.getCachedPersonNames(userId);
        names = co_await std::move(reading);
    } catch (const std::exception &e) {
        qCWarning(lcTasks).noquote() << "person names not read:" << e.what();
    }
    co_return names;
}
