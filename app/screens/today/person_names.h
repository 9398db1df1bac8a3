#pragma once

#include "screens/today/task_list_logic.h"

#include <QCoroTask>
#include <QString>

class LocalDatabase;

// Id -> name of every person of `userId` in the local copy (active rows),
// which is what cards, search, chips and the persons line name persons by
// (the person provider holds one page or a search only); empty when the
// read fails.
QCoro::Task<TaskListLogic::PersonNames> loadPersonNames(LocalDatabase &database, QString userId);
