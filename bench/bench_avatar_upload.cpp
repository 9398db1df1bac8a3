// A picture just under the 5 MB limit chosen, uploaded and shown as the
// avatar, against a local tallymere-server: the longest stall of the UI
// thread while the avatar screen reads the file, sends it and the new
// picture is fetched and decoded for display. Aim: no stall over 16 ms.

#include "bench_stall.h"
#include "event_timing.h"
#include "screen_fixture.h"
#include "server_process.h"
#include "test_wait.h"

#include "controls/avatar_view.h"
#include "providers/auth_provider.h"
#include "screens/profile/edit_avatar_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// A noisy picture: PNG cannot shrink it, so its file is as large as asked.
QByteArray largePicture(qint64 limit)
{
    int side = 1300;
    for (;;) {
        QImage image(side, side, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < side; ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        if (bytes.size() <= limit)
            return bytes;
        side -= 20;
    }
}

struct Figures {
    qint64 pictureBytes = 0;
    double maxStallMs = 0;
    double wallMs = 0;
} gFigures;

void BM_ChooseUploadShow(benchmark::State &state)
{
    ServerProcess server;
    if (!server.start()) {
        state.SkipWithError("no service");
        return;
    }
    ScreenTest::ScreenFixture f(server.baseUrl(), ScreenTest::ScreenFixture::Account::SignIn, QSize(600, 900));
    TestWait::await(f.context.auth().login(QStringLiteral("bench_avatar"), QStringLiteral("secret123")));
    if (!f.context.auth().isLoggedIn()) {
        state.SkipWithError("sign-in failed");
        return;
    }
    const QByteArray picture = largePicture(5 * 1024 * 1024 - 4096);
    gFigures.pictureBytes = picture.size();
    for (auto _ : state) {
        f.platform.imagePicker.next = picture;
        auto *screen = f.push(new EditAvatarScreen(f.context), QStringLiteral("/profile/avatar"));
        QElapsedTimer wall;
        wall.start();
        bool shown = false;
        // The uploaded picture fetched back from the service and decoded
        // (the chosen one is shown at once, before the upload ends).
        bool fetched = false;
        QObject::connect(screen->avatar(), &AvatarView::loaded, screen, [&fetched](bool image) { fetched = fetched || image; });
        auto *timed = static_cast<bench::TimedApplication *>(QCoreApplication::instance());
        timed->startTiming();
        const double stall = bench::longestStall([&] {
            TestWait::await(screen->pickAndUpload(), 60000);
            shown = bench::runUntil([&fetched] { return fetched; }, 30000);
        });
        const double ms = wall.nsecsElapsed() / 1e6;
        timed->stopTiming();
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the uploaded picture was not shown");
            return;
        }
        gFigures.maxStallMs = std::max(gFigures.maxStallMs, stall);
        gFigures.wallMs = std::max(gFigures.wallMs, ms);
        screen->leave();
        state.ResumeTiming();
    }
    state.counters["max_stall_ms"] = gFigures.maxStallMs;
}

} // namespace

BENCHMARK(BM_ChooseUploadShow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TALLYMERE_BINARY_DIR"))
        qputenv("TALLYMERE_BINARY_DIR", TALLYMERE_BUILD_DIR);
    bench::TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nSummary: a %.2f MB picture chosen, uploaded and shown; longest UI-thread stall %.2f ms "
                "(aim: 16 ms), slowest round %.0f ms\n",
                gFigures.pictureBytes / 1048576.0, gFigures.maxStallMs, gFigures.wallMs);
    std::printf("Slowest event deliveries on the UI thread (Qt event type numbers):\n");
    app.printSlowest();
    return 0;
}
