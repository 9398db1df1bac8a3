// Waiting through the clock: in manual mode timers fire only when the test
// moves time on, in due order, with now() at their due time; sleeps resume
// then; animations end at once. Outside manual mode they are real timers.

#include "test_wait.h"

#include "utils/clock.h"
#include "utils/clock_sleep.h"

#include <QSignalSpy>
#include <QVariantAnimation>
#include <QtTest>

class TestClockTimer : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Clock::setManualForTesting(false); }

    void manualTimersFireInDueOrderAtTheirTime()
    {
        Clock::setNowForTesting(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
        Clock::setManualForTesting(true);
        const QDateTime start = Clock::now();
        QStringList fired;
        QList<qint64> at;
        ClockTimer late, early, repeating;
        late.setSingleShot(true);
        early.setSingleShot(true);
        const auto note = [&](const QString &name) {
            fired << name;
            at << start.msecsTo(Clock::now());
        };
        connect(&late, &ClockTimer::timeout, this, [&] { note("late"); });
        connect(&early, &ClockTimer::timeout, this, [&] { note("early"); });
        connect(&repeating, &ClockTimer::timeout, this, [&] { note("tick"); });
        late.start(300);
        early.start(100);
        repeating.start(120);
        QVERIFY(late.isActive());

        Clock::advanceForTesting(99);
        QVERIFY(fired.isEmpty());
        QCOMPARE(start.msecsTo(Clock::now()), 99);
        Clock::advanceForTesting(201);
        QCOMPARE(fired, (QStringList{"early", "tick", "tick", "late"}));
        QCOMPARE(at, (QList<qint64>{100, 120, 240, 300}));
        QVERIFY(!late.isActive());
        QVERIFY(repeating.isActive());
        // Restarting moves the due time; stopping takes the timer out.
        early.start(50);
        Clock::advanceForTesting(40);
        early.start(50);
        Clock::advanceForTesting(40);
        QCOMPARE(fired.count("early"), 1);
        repeating.stop();
        Clock::advanceForTesting(1000);
        QCOMPARE(fired.count("early"), 2);
        QCOMPARE(fired.count("tick"), 2 + 1); // 360 before it stopped at 380
    }

    void singleShotSleepAndAnimations()
    {
        Clock::setManualForTesting(true);
        int shots = 0;
        auto *context = new QObject;
        Clock::singleShot(50, context, [&] { ++shots; });
        Clock::singleShot(50, context, [&] { ++shots; });
        delete context; // its actions are dropped
        Clock::singleShot(50, this, [&] { ++shots; });
        Clock::advanceForTesting(50);
        QCOMPARE(shots, 1);

        bool woke = false;
        auto sleeper = [&]() -> QCoro::Task<void> {
            co_await Clock::sleep(400);
            woke = true;
        };
        auto running = sleeper();
        Clock::advanceForTesting(399);
        TestWait::settle();
        QVERIFY(!woke);
        Clock::advanceForTesting(1);
        QTRY_VERIFY(woke); // the sleeper resumes from the event loop

        QVariantAnimation fade;
        fade.setStartValue(0.0);
        fade.setEndValue(1.0);
        QSignalSpy values(&fade, &QVariantAnimation::valueChanged);
        QSignalSpy finished(&fade, &QVariantAnimation::finished);
        QCOMPARE(Clock::animationMs(180), 0);
        Clock::startAnimation(&fade, 180);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(values.last().first().toDouble(), 1.0);
    }

    void realTimeOutsideManualMode()
    {
        QVERIFY(!Clock::isManual());
        QCOMPARE(Clock::animationMs(180), 180);
        ClockTimer timer;
        timer.setSingleShot(true);
        QSignalSpy timeout(&timer, &ClockTimer::timeout);
        timer.start(10);
        QVERIFY(timeout.wait(5000));
        QVERIFY(!timer.isActive());
        // Leaving manual mode drops manual timers and frees now().
        Clock::setManualForTesting(true);
        timer.start(10);
        Clock::setManualForTesting(false);
        QVERIFY(!timer.isActive());
        QVERIFY(qAbs(Clock::now().msecsTo(QDateTime::currentDateTime())) < 5000);
    }
};

QTEST_MAIN(TestClockTimer)
#include "tst_clock_timer.moc"
