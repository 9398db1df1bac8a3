#pragma once

// Shared pieces of the today tab tests: task rows, and the screen fixture
// (a small application context over a real local database, clients aimed
// at a loopback service, a fixed account, a shown window with a page stack)
// set to the test day.

#include "scripted_http_server.h"
#include "screen_fixture.h"
#include "test_wait.h"

#include "context/app_context.h"
#include "controls/modal_overlay.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "providers/transaction_provider.h"
#include "services/local_database.h"
#include "services/service_settings.h"
#include "services/task_service.h"
#include "utils/clock.h"

#include <QApplication>
#include <QTest>

namespace Today {

inline const QDate kToday(2024, 3, 5);

inline Json taskJson(const QString &id, const QString &title, const QString &status = QStringLiteral("pending"),
                     const QString &priority = QStringLiteral("medium"), const QString &end = {})
{
    Json t = Json::object();
    t["id"] = id.toStdString();
    t["user_id"] = "u1";
    t["title"] = title.toStdString();
    t["status"] = status.toStdString();
    t["priority"] = priority.toStdString();
    t["is_all_day"] = true;
    t["is_active"] = 1;
    if (!end.isEmpty())
        t["end_date"] = end.toStdString();
    return t;
}

inline Json list(std::initializer_list<Json> items)
{
    Json out = Json::array();
    for (const Json &j : items)
        out.push_back(j);
    return out;
}

using ScreenTest::openOverlay;

// The screen fixture at the test day (kToday 10:00 on the clock seam); the
// screens take `context`.
struct Fixture : ScreenTest::ScreenFixture {
    TaskProvider &taskProvider = context.tasks();

    explicit Fixture(const QString &baseUrl, QSize size = {900, 720})
        : ScreenFixture(baseUrl, Account::Fixed, size)
    {
        Clock::setNowForTesting(QDateTime(kToday, QTime(10, 0)));
    }
    ~Fixture()
    {
        // The screens go (and their started work ends) while the day is set.
        window.reset();
        if (!QTest::qWaitFor([] { return detachedRunning() == 0; }, 10000))
            qWarning("today fixture: %d started tasks still running at teardown", detachedRunning());
        Clock::setNowForTesting(std::nullopt);
    }

    AppContext &services() { return context; }

    void setBaseUrl(const QString &url)
    {
        context.setBaseUrl(url);
        ServiceSettings::overrideBaseUrl(url);
    }

    void resize(int width, int height = 760)
    {
        window->resize(width, height);
        stack->setGeometry(window->rect());
        QCoreApplication::processEvents();
    }
};

// What every today-tab test class holds: a scripted service and a fixture
// over it, made fresh for each test function (init() calls startFixture(),
// cleanup() stopFixture()).
class FixtureTest {
protected:
    std::unique_ptr<ScriptedHttpServer> _http;
    std::unique_ptr<Fixture> _f;

    void startFixture()
    {
        _http = std::make_unique<ScriptedHttpServer>();
        _f = std::make_unique<Fixture>(_http->baseUrl());
    }
    void stopFixture()
    {
        _f.reset();
        _http.reset();
    }
    // The requests that asked the service to change something.
    QList<ScriptedHttpServer::Request> writes() const
    {
        QList<ScriptedHttpServer::Request> out;
        for (const auto &r : _http->requests())
            if (r.method != "GET")
                out << r;
        return out;
    }
};

inline bool saveShot(QWidget *widget, const QString &name)
{
    return ScreenTest::saveShot(widget, QStringLiteral("today"), name);
}

} // namespace Today
