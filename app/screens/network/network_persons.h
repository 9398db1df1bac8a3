#pragma once

#include "models/person.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class PersonService;

// Every active person of the signed-in user, for the views that choose
// among or show all of them (the path's target chooser, the network map):
// the service's list in pages of kPage until a short page; offline (the
// service answered from the local copy) the local rows of `userId` only.
namespace NetworkPersons {

inline constexpr int kPage = 500;

QCoro::Task<QList<Person>> loadAll(PersonService &service, QString userId);

} // namespace NetworkPersons
