#pragma once

// Shared pieces of the people screen tests: a real local database in a
// temporary folder, the person, task and money services over it aimed at a
// loopback service (scripted or the reference server), a published
// PersonProvider, a signed-in account seen by the screens, and a shown
// window with a page stack to push screens on.

#include "scripted_http_server.h"
#include "test_platform.h"
#include "test_wait.h"

#include "config/app_providers.h"
#include "config/theme.h"
#include "controls/modal_overlay.h"
#include "controls/page_stack.h"
#include "providers/person_provider.h"
#include "screens/people/people_services.h"
#include "screens/people/person_list_screen.h"
#include "screens/tallymere_app.h"
#include "services/local_database.h"
#include "services/person_service.h"
#include "services/task_service.h"
#include "services/transaction_service.h"
#include "services/detached_tasks.h"
#include "utils/clock_timer.h"
#include "utils/relation_types.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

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

// The top modal overlay still open in `root`, or null.
inline ModalOverlay *openOverlay(QWidget *root)
{
    ModalOverlay *open = nullptr;
    for (ModalOverlay *o : root->findChildren<ModalOverlay *>()) {
        if (!o->isFinished())
            open = o;
    }
    return open;
}

struct Fixture {
    TestPlatform platform;
    QTemporaryDir dir;
    LocalDatabase db{dir.path()};
    PersonService persons{&db};
    TaskService tasks{&db};
    TransactionService money{&db};
    PersonProvider provider{&persons};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PageStack *stack = nullptr;

    explicit Fixture(const QString &baseUrl, QSize size = {900, 720})
    {
        TallymereApp::applySettings(*qApp);
        // Delays and fades wait for the test (Clock::advanceForTesting).
        Clock::setManualForTesting(true);
        persons.setBaseUrl(baseUrl);
        tasks.setBaseUrl(baseUrl);
        money.setBaseUrl(baseUrl);
        AppProviders::publishPersons(&provider);
        PeopleServices::publishPersons(&persons);
        PeopleServices::publishTasks(&tasks);
        PeopleServices::publishTransactions(&money);
        RelationTypes::resetForTesting();
        window->resize(size);
        stack = new PageStack({}, window.get());
        stack->setGeometry(window->rect());
        window->show();
        QTest::qWaitForWindowExposed(window.get());
    }
    ~Fixture()
    {
        window.reset();
        // Work the screens started without waiting (reloads after a close,
        // searches) ends against the still running service before the
        // provider and services go.
        if (!QTest::qWaitFor([] { return detachedRunning() == 0; }, 10000))
            qWarning("people fixture: %d started tasks still running at teardown", detachedRunning());
        Clock::setManualForTesting(false);
        PeopleServices::overrideAccount(std::nullopt);
        PeopleServices::publishPersons(nullptr);
        PeopleServices::publishTasks(nullptr);
        PeopleServices::publishTransactions(nullptr);
        AppProviders::publishPersons(nullptr);
        RelationTypes::resetForTesting();
    }

    void signIn(const QString &token = QStringLiteral("tok"), const QString &userId = QStringLiteral("u1"))
    {
        PeopleServices::overrideAccount(PeopleServices::Account{token, userId, true});
    }

    template<typename W>
    W *push(W *page, const QString &route = QStringLiteral("/page"))
    {
        stack->push(page, route);
        QCoreApplication::processEvents();
        return page;
    }
};

// Where look-at-it shots go: $TALLYMERE_SHOTS_DIR, else <build>/shots/people.
inline QString shotsDir()
{
    QString dir = qEnvironmentVariable("TALLYMERE_SHOTS_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TALLYMERE_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/shots");
    dir += QStringLiteral("/people");
    QDir().mkpath(dir);
    return dir;
}

inline bool saveShot(QWidget *widget, const QString &name)
{
    // Let pending layout requests run first.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    if (widget->layout())
        widget->layout()->activate();
    return widget->grab().save(shotsDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace People
