#include "screens/today/person_names.h"

#include "models/json.h"
#include "services/local_database.h"
#include "utils/log_categories.h"

QCoro::Task<TaskListLogic::PersonNames> loadPersonNames(LocalDatabase &database, QString userId)
{
    TaskListLogic::PersonNames names;
    try {
        QCoro::Task<std::vector<Json>> reading = database.getCachedPersons(userId);
        const std::vector<Json> rows = co_await std::move(reading);
        names.reserve(qsizetype(rows.size()));
        for (const Json &row : rows) {
            const QString id = jStr(row.contains("id") ? row["id"] : Json());
            if (!id.isEmpty())
                names.insert(id, jStr(row.contains("name") ? row["name"] : Json()));
        }
    } catch (const std::exception &e) {
        qCWarning(lcTasks).noquote() << "person names not read:" << e.what();
    }
    co_return names;
}
