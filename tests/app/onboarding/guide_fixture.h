#pragma once

// The guide over a main screen: the screen fixture (fixed account "u1", a
// scripted loopback service) with the guide layer over its page stack as
// the application has it, the host in that layer and the main screen
// pushed as "/home".

#include "scripted_http_server.h"
#include "screen_fixture.h"
#include "test_wait.h"

#include "controls/app_toast.h"
#include "controls/overlay_layer.h"
#include "providers/onboarding_provider.h"
#include "screens/main_screen.h"
#include "screens/onboarding/onboarding_host.h"
#include "services/onboarding_service.h"
#include "utils/onboarding_scenarios.h"

#include <memory>
#include <optional>
#include <tuple>

namespace Guide {

inline const QString kUser = QStringLiteral("u1");

struct Fixture {
    ScriptedHttpServer http;
    std::unique_ptr<ScreenTest::ScreenFixture> f;
    OverlayLayer *layer = nullptr;
    OnboardingHost *host = nullptr;
    MainScreen *main = nullptr;

    // `autoStart`: leave the stored progress empty so the main screen starts
    // the guide by itself; otherwise the user is marked done and the test
    // starts the guide.
    // `pushMain` off: the test pushes it (pushMain()) after setting things up.
    explicit Fixture(QSize size = {1000, 720}, bool autoStart = false, bool pushMain = true)
    {
        http.setFallback(ScriptedHttpServer::json(200, nlohmann::ordered_json::array()));
        http.on("GET", QStringLiteral("/persons/"),
                ScriptedHttpServer::json(200, {{"items", nlohmann::ordered_json::array()}, {"total", 0}}));
        f = std::make_unique<ScreenTest::ScreenFixture>(http.baseUrl(), ScreenTest::ScreenFixture::Account::Fixed,
                                                        size);
        f->signIn(QStringLiteral("tok"), kUser);
        if (autoStart)
            prefs().remove(OnboardingService::doneKey(kUser));
        layer = new OverlayLayer(QStringLiteral("guideLayer"), f->window.get());
        layer->setGeometry(f->window->rect());
        host = new OnboardingHost(f->context, f->stack);
        layer->setContent(host);
        layer->raise();
        if (pushMain)
            this->pushMain();
    }

    MainScreen *pushMain()
    {
        main = f->push(new MainScreen(f->context), QStringLiteral("/home"));
        settle();
        return main;
    }

    ~Fixture()
    {
        guide().stop();
        f.reset();
    }

    OnboardingProvider &guide() { return f->context.onboarding(); }
    OnboardingService &service() { return f->context.onboardingService(); }
    InMemoryPreferences &prefs() { return f->platform.preferences; }
    QWidget *window() { return f->window.get(); }
    OnboardingBubble *bubble() { return host->bubble(); }
    OnboardingOverlay *overlay() { return host->overlay(); }
    // The user's three stored progress values.
    std::tuple<std::optional<QString>, std::optional<qint64>, std::optional<bool>> progress()
    {
        return {prefs().getString(OnboardingService::identityKey(kUser)),
                prefs().getInt(OnboardingService::stepKey(kUser)),
                prefs().getBool(OnboardingService::doneKey(kUser))};
    }
    QString toast() { return AppToastHost::of(window())->current().text; }

    // Posted work and the overlay's look after the frame have run.
    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

} // namespace Guide
