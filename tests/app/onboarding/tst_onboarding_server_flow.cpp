// A new user led through a scenario against the reference service on
// loopback: the guide centre on first arrival, a person, a task and a
// transaction created where the steps point, the progress resumed by a new
// main screen (as after a restart), and the finished guide not started again.

#include "screen_fixture.h"
#include "test_wait.h"

#include "controls/overlay_layer.h"
#include "controls/page_stack.h"
#include "providers/auth_provider.h"
#include "providers/onboarding_provider.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "providers/transaction_provider.h"
#include "screens/main_screen.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_center_screen.h"
#include "screens/onboarding/onboarding_host.h"
#include "services/onboarding_service.h"
#include "services/person_service.h"
#include "services/task_service.h"
#include "services/transaction_service.h"
#include "utils/clock_timer.h"
#include "utils/onboarding_scenarios.h"

#include <QPushButton>
#include <QtTest>

#if __has_include("server_process.h")
#include "server_process.h"
#define TALLYMERE_HAS_SERVER_PROCESS 1
#endif

class TestOnboardingServerFlow : public QObject {
    Q_OBJECT

private slots:
    void newUserThroughTheOfficeScenario();
};

#ifdef TALLYMERE_HAS_SERVER_PROCESS

namespace {

void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The step's check is polled: one period later "下一步" is enabled; it is
// clicked.
bool nextOnceDone(OnboardingHost *host)
{
    Clock::advanceForTesting(OnboardingHost::kCheckMs);
    settle();
    QPushButton *next = host->bubble() ? host->bubble()->nextButton() : nullptr;
    if (!next || !next->isEnabled())
        return false;
    next->click();
    return true;
}

} // namespace

void TestOnboardingServerFlow::newUserThroughTheOfficeScenario()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    ScreenTest::ScreenFixture f(server.baseUrl(), ScreenTest::ScreenFixture::Account::SignIn, {1000, 720});
    AppContext &ctx = f.context;
    TestWait::await(ctx.auth().login(QStringLiteral("guide_user"), QStringLiteral("secret123")));
    QVERIFY(ctx.auth().isLoggedIn());
    const QString uid = ctx.auth().userId();
    OnboardingProvider &guide = ctx.onboarding();
    OnboardingService &progress = ctx.onboardingService();

    auto *layer = new OverlayLayer(QStringLiteral("guideLayer"), f.window.get());
    layer->setGeometry(f.window->rect());
    auto *host = new OnboardingHost(ctx, f.stack);
    layer->setContent(host);
    layer->raise();
    auto *main = f.push(new MainScreen(ctx), QStringLiteral("/home"));

    // First arrival: the guide centre; "工作 / 事务".
    OnboardingCenterScreen *centre = nullptr;
    QTRY_VERIFY((centre = qobject_cast<OnboardingCenterScreen *>(f.stack->currentPage())));
    QVERIFY(centre->isFirstRun());
    centre->findChild<OnboardingCard *>(QStringLiteral("identityCard_office"))->click();
    QTRY_COMPARE(f.stack->currentPage(), static_cast<QWidget *>(main));
    QCOMPARE(progress.identity(uid).value_or(QString()), QStringLiteral("office"));
    QCOMPARE(guide.scenario().get(), OnboardingScenarios::office().get());
    settle();
    QCOMPARE(main->selectedTab(), 1);

    // Step 1: add a colleague by hand.
    host->bubble()->manualButton()->click();
    QCOMPARE(host->effectiveStep()->target, QStringLiteral("person.add"));
    PersonFields person;
    person.name = QStringLiteral("王同事");
    QVERIFY(TestWait::await(ctx.persons().addPerson(uid, person)).has_value());
    QVERIFY(nextOnceDone(host));
    QCOMPARE(guide.stepIndex(), 1);
    QCOMPARE(progress.step(uid), 1);
    QCOMPARE(main->selectedTab(), 0);

    // Step 2: a task.
    TaskFields task;
    task.title = QStringLiteral("排出本周优先级");
    TestWait::await(ctx.tasks().addTask(uid, task));
    QCOMPARE(ctx.tasks().createdCount(), 1);
    QVERIFY(nextOnceDone(host));
    QCOMPARE(progress.step(uid), 2);
    QCOMPARE(main->selectedTab(), 2);

    // A restart here: a new main screen resumes the stored scenario at its
    // stored step.
    guide.stop();
    f.stack->remove(main);
    settle();
    main = f.push(new MainScreen(ctx), QStringLiteral("/home"));
    QTRY_VERIFY(guide.isActive());
    QCOMPARE(guide.scenario().get(), OnboardingScenarios::office().get());
    QCOMPARE(guide.stepIndex(), 2);
    settle();
    QCOMPARE(main->selectedTab(), 2);

    // Step 3: an expense.
    TransactionFields expense;
    expense.amount = 36.5;
    expense.direction = QStringLiteral("expense");
    expense.type = QStringLiteral("daily");
    expense.description = QStringLiteral("通勤");
    expense.date = QDate(2024, 3, 5);
    QVERIFY(TestWait::await(ctx.transactions().createTransaction(uid, expense)));
    QVERIFY(nextOnceDone(host));
    QCOMPARE(progress.step(uid), 3);

    // Step 4 needs nothing: "完成" with "下次不再提示" on.
    settle();
    QCOMPARE(host->bubble()->nextButton()->text(), QStringLiteral("完成"));
    QVERIFY(host->bubble()->dontShowAgainToggle()->isChecked());
    host->bubble()->nextButton()->click();
    QVERIFY(!guide.isActive());
    QVERIFY(progress.isDone(uid));
    QCOMPARE(progress.step(uid), 0);

    // Done: a new main screen starts nothing.
    f.stack->remove(main);
    settle();
    main = f.push(new MainScreen(ctx), QStringLiteral("/home"));
    settle();
    QTest::qWait(50);
    QVERIFY(!guide.isActive());
    QCOMPARE(f.stack->currentPage(), static_cast<QWidget *>(main));
}

#else

void TestOnboardingServerFlow::newUserThroughTheOfficeScenario()
{
    QSKIP("the reference service is not built");
}

#endif

QTEST_MAIN(TestOnboardingServerFlow)
#include "tst_onboarding_server_flow.moc"
