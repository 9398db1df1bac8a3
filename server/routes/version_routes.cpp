// GET /app/version: the release record from `version.json` in the data
// folder (read on every request, so publishing a release needs no restart);
// without the file, `latest` and `min` are this server's own version.

#include "routes/routes.h"

#include "logic/version_record.h"
#include "routes/route_support.h"

#include <QDebug>
#include <QFile>

namespace srv::Routes {

namespace {

Response version(Request &request)
{
    std::optional<QByteArray> content;
    QFile file(RouteSupport::dataFile(request, QStringLiteral("version.json")));
    if (file.exists() && file.open(QIODevice::ReadOnly))
        content = file.readAll();
    QString problem;
    const Json record = logic::versionRecord(content, QStringLiteral(TALLYMERE_VERSION), &problem);
    if (!problem.isEmpty())
        qWarning().noquote() << "version.json:" << problem;
    return Response::json(record);
}

} // namespace

void addVersionRoutes(Router &router)
{
    router.get(QStringLiteral("/app/version"), version, {Access::Public, kSignInBodyLimit, {}});
}

} // namespace srv::Routes
