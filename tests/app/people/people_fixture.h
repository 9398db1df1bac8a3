#pragma once

// Shared pieces of the people screen tests: the screen fixture with the
// person, task and money services of its context at hand, and builders of
// person records and list pages.

#include "scripted_http_server.h"
#include "screen_fixture.h"
#include "test_wait.h"

#include "config/theme.h"
#include "providers/person_provider.h"
#include "screens/people/person_list_screen.h"
#include "services/person_service.h"
#include "services/task_service.h"
#include "services/transaction_service.h"
#include "utils/relation_types.h"

#include <memory>
#include <optional>
#include <vector>

namespace People {

// Runs a task in the background and keeps its result.
template<typename T>
struct Pending {
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
    const T &value() const { return **result; }
};

template<typename T>
QCoro::Task<void> keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into)
{
    into->emplace(co_await std::move(task));
}

inline QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<std::optional<bool>> into)
{
    co_await std::move(task);
    into->emplace(true);
}

struct Runner {
    std::vector<QCoro::Task<void>> running;

    template<typename T>
    Pending<T> start(QCoro::Task<T> task)
    {
        Pending<T> pending;
        running.push_back(keepResult(std::move(task), pending.result));
        return pending;
    }
    Pending<bool> start(QCoro::Task<void> task)
    {
        Pending<bool> pending;
        running.push_back(markDone(std::move(task), pending.result));
        return pending;
    }
};

inline Json person(const QString &id, const QString &name, const QString &type = {},
                   const QString &company = {}, const QString &title = {})
{
    Json p = Json::object();
    p["id"] = id.toStdString();
    p["user_id"] = "u1";
    p["name"] = name.toStdString();
    p["is_active"] = true;
    if (!type.isNull())
        p["my_relation_type"] = type.toStdString();
    if (!company.isEmpty())
        p["company"] = company.toStdString();
    if (!title.isEmpty())
        p["title"] = title.toStdString();
    return p;
}

inline Json page(const std::vector<Json> &persons)
{
    Json items = Json::array();
    for (const Json &p : persons)
        items.push_back(p);
    return Json{{"items", items}};
}

inline std::vector<Json> numbered(int count, int first = 0)
{
    std::vector<Json> out;
    for (int i = 0; i < count; ++i)
        out.push_back(person(QStringLiteral("p%1").arg(first + i), QStringLiteral("联系人%1").arg(first + i)));
    return out;
}

using ScreenTest::openOverlay;

// The screen fixture (tests/support/screen_fixture.h) with the people
// tab's services and provider at hand; the account is a FixedTokenSource
// (signIn()).
struct Fixture : ScreenTest::ScreenFixture {
    PersonService &persons = context.personService();
    TaskService &tasks = context.taskService();
    TransactionService &money = context.transactionService();
    PersonProvider &provider = context.persons();

    explicit Fixture(const QString &baseUrl, QSize size = {900, 720})
        : ScreenFixture(baseUrl, Account::Fixed, size)
    {
    }
};

// Look-at-it shots under <shots>/people.
inline bool saveShot(QWidget *widget, const QString &name)
{
    return ScreenTest::saveShot(widget, QStringLiteral("people"), name);
}

} // namespace People
