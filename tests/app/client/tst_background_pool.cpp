// The background threads: a frame is painted while every one of them is
// busy (Qt blends large fills in pieces on its own global pool and waits for
// them, so work queued there would hold the frame), and a job run there
// yields to the UI thread.

#include "services/background_pool.h"

#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <atomic>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A tall panel under a translucent veil: Qt blends such a fill in pieces on
// threads (as the program's dimmed backdrops and tinted cards are).
class VeiledPanel : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(rect().adjusted(0, height() / 2, 0, 0), QColor(0x4A, 0x90, 0xD9, 120));
    }
};

} // namespace

class TestBackgroundPool : public QObject {
    Q_OBJECT

private slots:
    void framesArePaintedWhileEveryBackgroundThreadIsBusy()
    {
        QThreadPool &pool = backgroundPool();
        QVERIFY(pool.maxThreadCount() >= 2);
        QVERIFY(&pool != QThreadPool::globalInstance());

        const int threads = pool.maxThreadCount();
        QSemaphore started, release;
        std::atomic<int> heldTooLong = 0;
        QList<QFuture<void>> jobs;
        for (int i = 0; i < threads; ++i)
            jobs << QtConcurrent::run(&pool, [&] {
                started.release();
                if (!release.tryAcquire(1, 5000))
                    ++heldTooLong;
            });
        QVERIFY(started.tryAcquire(threads, 5000));

        VeiledPanel panel;
        panel.resize(900, 1400);
        const QImage frame = panel.grab().toImage();

        release.release(threads);
        for (QFuture<void> &job : jobs)
            job.waitForFinished();
        // Had the frame waited for these threads, they would have given up.
        QCOMPARE(heldTooLong.load(), 0);
        // The frame was painted in full.
        QCOMPARE(frame.size(), QSize(900, 1400));
        QCOMPARE(frame.pixel(450, 10), QColor(Qt::white).rgb());
        QVERIFY(frame.pixel(450, 1390) != QColor(Qt::white).rgb());
    }

    void jobsRunAtALowerPriorityThanTheUiThread()
    {
        const int ui = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        const auto niceness = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
        QFuture<int> asked = runInBackground(niceness);
        // Waited for by a watcher (as the program's awaits do), not by
        // result(), which may run a job not yet started on this thread.
        QFutureWatcher<int> watcher;
        watcher.setFuture(asked);
        QTRY_VERIFY(asked.isFinished());
        QCOMPARE(asked.result(), kBackgroundNiceness);
        // A job run in place on a waiting thread leaves that thread as it was.
        QFuture<int> inPlace = runInBackground(niceness);
        inPlace.waitForFinished();
        QCOMPARE(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), ui);

        QFuture<void> failing = runInBackground([] { throw std::runtime_error("no"); });
        try {
            failing.waitForFinished();
            QFAIL("the job's exception was lost");
        } catch (const QUnhandledException &wrapped) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(wrapped.exception()));
        }
    }
};

QTEST_MAIN(TestBackgroundPool)
#include "tst_background_pool.moc"
