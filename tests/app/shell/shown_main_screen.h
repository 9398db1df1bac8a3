#pragma once

// A main screen over a fresh context and test platform, shown at a size:
//
//   ShownMainScreen shown({width, 700});
//   QVERIFY(shown.exposed());
//   MainScreen &screen = shown.screen;

#include "test_platform.h"
#include "../context_fixture.h"

#include "screens/main_screen.h"

#include <QTest>

struct ShownMainScreen {
    TestPlatform platform;
    ContextFixture fixture;
    MainScreen screen{fixture.context};

    explicit ShownMainScreen(QSize size)
    {
        screen.resize(size);
        screen.show();
    }

    // Whether the window came on screen.
    bool exposed() { return QTest::qWaitForWindowExposed(&screen); }
    // Makes the window the active one; whether it became so.
    bool activate()
    {
        screen.activateWindow();
        return QTest::qWaitForWindowActive(&screen);
    }
};
