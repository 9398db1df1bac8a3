#pragma once

#include <QLoggingCategory>

// One logging category per area. Turn an area's debug output on with
// QT_LOGGING_RULES="tallymere.sync.debug=true" (or "tallymere.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcHttp)      // tallymere.http: requests, refused tokens
Q_DECLARE_LOGGING_CATEGORY(lcAuth)      // tallymere.auth: sign-in, devices, stored account
Q_DECLARE_LOGGING_CATEGORY(lcSync)      // tallymere.sync: pull and push runs
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)  // tallymere.database: the local copy
Q_DECLARE_LOGGING_CATEGORY(lcPersons)   // tallymere.persons: person service and state
Q_DECLARE_LOGGING_CATEGORY(lcTasks)     // tallymere.tasks: task service, state, reminders
Q_DECLARE_LOGGING_CATEGORY(lcMoney)     // tallymere.money: bookkeeping service and state
Q_DECLARE_LOGGING_CATEGORY(lcState)     // tallymere.state: providers (shared state)
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // tallymere.ui: screens and controls
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)    // tallymere.update: version check, download, install
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)  // tallymere.platform: notifications, contacts, device
