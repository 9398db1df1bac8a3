#pragma once

// The main() of a benchmark of screens: an offscreen application (unless
// QT_QPA_PLATFORM says otherwise) with the program's settings, `prepare`
// (a data set made before the clock runs), the benchmarks, then `finish`
// (the screens go and their started work ends).

#include "screens/tallymere_app.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

inline int runWidgetBenchmarks(int argc, char **argv, const std::function<void()> &prepare = {},
                               const std::function<void()> &finish = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TallymereApp::applySettings(app);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish)
        finish();
    return 0;
}
