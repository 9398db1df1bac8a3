/*
 * Fills a fresh Router by handing it by reference to each area's add function in turn, then
 * returns it; an area whose function is not called here has no paths in the result.
 */
#include "routes/routes.h"

#include "server_app.h"

namespace srv {

Router buildRouter()
{
    Router router;
    Routes::addAuthRoutes(router);
    Routes::addAccountRoutes(router);
    Routes::addDeviceRoutes(router);
    Routes::addFeedbackRoutes(router);
    Routes::addSyncRoutes(router);
    Routes::addPersonRoutes(router);
    Routes::addRelationRoutes(router);
    Routes::addTaskRoutes(router);
    Routes::addReminderRoutes(router);
    Routes::addMoneyAccountRoutes(router);
    Routes::addCategoryRoutes(router);
    Routes::addTransactionRoutes(router);
    Routes::addAiRoutes(router);
    Routes::addVersionRoutes(router);
    return router;
}

} // namespace srv
