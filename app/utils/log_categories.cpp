/*
 * Defines the logging categories; filter rules match the quoted names, not the C++ identifiers, so
 * changing a string breaks existing QT_LOGGING_RULES settings without a build error.
 */
#include "utils/log_categories.h"

Q_LOGGING_CATEGORY(lcHttp, "tallymere.http")
Q_LOGGING_CATEGORY(lcAuth, "tallymere.auth")
Q_LOGGING_CATEGORY(lcSync, "tallymere.sync")
Q_LOGGING_CATEGORY(lcDatabase, "tallymere.database")
Q_LOGGING_CATEGORY(lcPersons, "tallymere.persons")
Q_LOGGING_CATEGORY(lcTasks, "tallymere.tasks")
Q_LOGGING_CATEGORY(lcMoney, "tallymere.money")
Q_LOGGING_CATEGORY(lcState, "tallymere.state")
Q_LOGGING_CATEGORY(lcUi, "tallymere.ui")
Q_LOGGING_CATEGORY(lcUpdate, "tallymere.update")
Q_LOGGING_CATEGORY(lcPlatform, "tallymere.platform")
