#pragma once

#include "http/router.h"

// Route registration by area. Each area adds its own paths; buildRouter()
// (routes.cpp) calls them all. A new area is one more file and one more call.
namespace srv::Routes {

void addAuthRoutes(Router &router);       // login, register, SMS, refresh
void addAccountRoutes(Router &router);    // /auth/me, /auth/password, /auth/avatar, avatars
void addDeviceRoutes(Router &router);     // /auth/devices...
void addFeedbackRoutes(Router &router);   // /feedback
void addSyncRoutes(Router &router);       // /sync/pull, /sync/push
void addPersonRoutes(Router &router);     // /persons...
void addRelationRoutes(Router &router);   // /person-relations...
void addTaskRoutes(Router &router);       // /tasks..., quadrants, repeat, lunar-to-solar
void addReminderRoutes(Router &router);   // /tasks/reminders, /tasks/reminders/ack
void addMoneyAccountRoutes(Router &router); // /accounts... with balances and statements
void addCategoryRoutes(Router &router);   // /transaction-categories
void addTransactionRoutes(Router &router); // /transactions..., summary
void addAiRoutes(Router &router);         // /ai/parse-transaction and the reviews
void addVersionRoutes(Router &router);    // /app/version

} // namespace srv::Routes
