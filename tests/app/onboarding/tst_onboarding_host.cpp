// The guide running over the main screen: steps completed by what the user
// does, next/skip/finish and what they store, the tabs following the guide,
// the spotlight over the target and hidden while its page is covered,
// clicks through the dim, and the contact-entry choice with the import.

#include "guide_fixture.h"

#include "controls/modal_overlay.h"
#include "controls/onboarding_targets.h"
#include "controls/page_stack.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "screens/onboarding/onboarding_overlay.h"
#include "screens/people/contacts_picker_screen.h"
#include "screens/today/today_screen.h"
#include "services/task_service.h"
#include "utils/clock_timer.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Guide;
using namespace OnboardingScenarios;

namespace {

// The id is also the end of the phone number, so contacts with different ids never share a number.
Contact contact(const QString &id, const QString &name)
{
    Contact c;
    c.identifier = id;
    c.displayName = name;
    c.phones = {QStringLiteral("138") + id};
    return c;
}

// Goes through global coordinates, because the two widgets need not be ancestor and child: the
// targets lie in a page, the overlay in the guide layer.
QRect rectIn(const QWidget *widget, const QWidget *in)
{
    return QRect(in->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0))), widget->size());
}

} // namespace

class TestOnboardingHost : public QObject {
    Q_OBJECT

private slots:
    // A control joins a key just by carrying the property, and is listed in the order it did so.
    // The same name gives the same Key object, compared here by address, so a reference taken
    // early sees later changes.
    void targetsRegisterByTheirProperty()
    {
        Fixture g;
        OnboardingTargets::Key &key = OnboardingTargets::keyFor(QStringLiteral("test.target"));
        QCOMPARE(&OnboardingTargets::keyFor(QStringLiteral("test.target")), &key);
        QCOMPARE(key.label(), QStringLiteral("onboarding:test.target"));
        auto *a = new QPushButton(g.window());
        auto *b = new QPushButton(g.window());
        a->setProperty("onboardingTarget", QStringLiteral("test.target"));
        b->setProperty("onboardingTarget", QStringLiteral("test.target"));
        QCOMPARE(key.controls(), (QList<QWidget *>{a, b}));
        // Renamed: it leaves the old key. Destroyed: it is gone.
        b->setProperty("onboardingTarget", QStringLiteral("test.other"));
        QCOMPARE(key.controls(), (QList<QWidget *>{a}));
        QCOMPARE(OnboardingTargets::keyFor(QStringLiteral("test.other")).controls(), (QList<QWidget *>{b}));
        delete a;
        QVERIFY(key.controls().isEmpty());
    }

    // The step is completed by a count: tasks created since the step began. The task is added
    // through the provider and not the form, which shows that the guide looks at the result and
    // not at the way there.
    void creatingATaskCompletesTheStep()
    {
        Fixture g;
        g.http.on("POST", QStringLiteral("/tasks/"),
                  ScriptedHttpServer::json(200, {{"id", "t1"}, {"title", "回访"}, {"user_id", "u1"}}));
        g.guide().start(generic(), 1); // "添加一个任务"
        Fixture::settle();
        QCOMPARE(g.main->selectedTab(), 0);
        QPushButton *next = g.bubble()->nextButton();
        QCOMPARE(next->text(), QStringLiteral("完成本步后继续"));
        QVERIFY(!next->isEnabled());

        TaskFields fields;
        fields.title = QStringLiteral("回访");
        TestWait::await(g.f->context.tasks().addTask(kUser, fields));
        QCOMPARE(g.f->context.tasks().createdCount(), 1);
        // Polled, not heard: the button follows within one check period.
        QVERIFY(!next->isEnabled());
        // Moves the test clock by one check period, so the poll runs without a real wait.
        Clock::advanceForTesting(OnboardingHost::kCheckMs);
        QVERIFY(next->isEnabled());
        QCOMPARE(next->text(), QStringLiteral("下一步"));

        // Moving on stores the new step at once, so a restart would resume at 2, and selects that
        // step's tab.
        next->click();
        QCOMPARE(g.guide().stepIndex(), 2);
        QCOMPARE(g.service().step(kUser), 2);
        QCOMPARE(g.main->selectedTab(), 2);
        // The next step starts incomplete again (a new baseline).
        QVERIFY(!g.host->isComplete());
    }

    void finishingStoresDoneAsChosen_data()
    {
        QTest::addColumn<bool>("dontShowAgain");
        QTest::newRow("下次不再提示 on") << true;
        QTest::newRow("下次不再提示 off") << false;
    }
    // Whatever the toggle says, finishing sets the stored step back to 0; only the done flag
    // follows the choice. With the toggle off the user stays not done.
    void finishingStoresDoneAsChosen()
    {
        QFETCH(bool, dontShowAgain);
        Fixture g;
        // The fixture marks the user as done, which would hide whether finishing stored anything,
        // so both values are first set to something else.
        g.service().setDone(kUser, false);
        g.service().setStep(kUser, 3);
        g.guide().start(family(), 3);
        Fixture::settle();
        QAbstractButton *toggle = g.bubble()->dontShowAgainToggle();
        QVERIFY(toggle->isVisible());
        QVERIFY(toggle->isChecked());
        QCOMPARE(g.bubble()->skipButton()->text(), QStringLiteral("跳过引导"));
        QCOMPARE(g.bubble()->nextButton()->text(), QStringLiteral("完成"));
        // The toggle starts checked, so only the "off" row has to click it.
        if (!dontShowAgain)
            toggle->click();
        QCOMPARE(g.guide().dontShowAgain(), dontShowAgain);
        // Skipping the last step finishes, as "完成" does.
        g.bubble()->skipButton()->click();
        QVERIFY(!g.guide().isActive());
        QCOMPARE(g.service().isDone(kUser), dontShowAgain);
        QCOMPARE(g.service().step(kUser), 0);
        // Stopped: nothing shown, no timer, the layer gives the clicks back.
        Fixture::settle();
        // Bubble and overlay are gone altogether, not just hidden, so pointers taken from the host
        // before the stop must not be used after it.
        QVERIFY(!g.host->bubble() && !g.host->overlay());
        QVERIFY(!g.host->isChecking());
        QVERIFY(g.layer->isHidden());
    }

    // A module keeps no progress: unlike the identity scenarios, finishing it changes none of the
    // three stored values. Its last step therefore does not offer the "下次不再提示" toggle either.
    void finishedTourLeavesProgressAlone()
    {
        Fixture g;
        g.service().setIdentity(kUser, QStringLiteral("office"));
        g.service().setStep(kUser, 2);
        g.service().setDone(kUser, false);
        const auto before = g.progress();
        g.guide().start(taskModule());
        Fixture::settle();
        QVERIFY(!g.bubble()->dontShowAgainToggle()->isVisible() || !g.guide().isLastStep());
        // Two moves, one by skip and one by next, lead from the first step of the module to its
        // last; the third, below, finishes it.
        g.host->skip();
        g.host->next();
        QVERIFY(g.guide().isLastStep());
        Fixture::settle();
        QVERIFY(!g.bubble()->dontShowAgainToggle()->isVisible());
        g.host->next();
        QVERIFY(!g.guide().isActive());
        QVERIFY(g.progress() == before);
    }

    void tabsFollowTheGuide()
    {
        Fixture g;
        // Watches from after the main screen was pushed, so the first change counted is the
        // guide's own switch to the people tab.
        QSignalSpy tabs(g.main, &MainScreen::tabChanged);
        g.guide().start(generic()); // step 0 on the people tab
        Fixture::settle();
        QCOMPARE(g.main->selectedTab(), 1);
        QCOMPARE(tabs.count(), 1);
        // "记账" during a people step: people stays and is reloaded.
        QTRY_VERIFY(g.http.count("GET", QStringLiteral("/persons/")) >= 1);
        QTRY_VERIFY(!g.f->context.persons().isLoading());
        // The first load has to be over before the record is cleared, or its request could be
        // taken for the reload that selectTab(2) causes.
        g.http.clearRequests();
        // The refused tab must not load either, hence the check below that no transactions were
        // asked for.
        g.main->selectTab(2);
        QCOMPARE(g.main->selectedTab(), 1);
        QTRY_VERIFY(g.http.count("GET", QStringLiteral("/persons/")) >= 1);
        QCOMPARE(g.http.count("GET", QStringLiteral("/transactions/")), 0);
        // Another notification of the same step moves nothing.
        g.guide().setDontShowAgain(false);
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(g.main->guideStepSeen(), 0);
        // The next step's tab, once.
        g.host->skip();
        QCOMPARE(g.main->selectedTab(), 0);
        QCOMPARE(tabs.count(), 2);
        // Stopped: the tabs are free again.
        g.guide().stop();
        QCOMPARE(g.main->guideStepSeen(), -1);
        g.main->selectTab(3);
        QCOMPARE(g.main->selectedTab(), 3);
    }

    // The three cases of a step's target: a control on screen gives a hole, a step with no target
    // gives neither hole nor dim, and a target whose control does not exist yet gives the dim
    // without a hole.
    void spotlightOnTheTarget()
    {
        Fixture g;
        g.guide().start(taskModule()); // "task.add" on the today tab
        Fixture::settle();
        auto *today = qobject_cast<TodayScreen *>(g.main->tabScreen(0));
        QVERIFY(today);
        OnboardingOverlay *overlay = g.overlay();
        QVERIFY(overlay);
        // The layout may come only after a frame, so the hole is polled for before it is read.
        QTRY_VERIFY(overlay->currentLayout().hole.has_value());
        // The hole is exactly the control's rectangle, without a margin, in the overlay's own
        // coordinates.
        QCOMPARE(overlay->currentLayout().hole->toRect(), rectIn(today->guideTarget(TodayScreen::kTargetAdd), overlay));
        QVERIFY(overlay->hasTargetFlag());
        // The bubble takes clicks, the rest of the window does not belong
        // to the guide.
        const QPoint inBubble = g.bubble()->mapTo(g.window(), g.bubble()->cardRect().center());
        QWidget *atBubble = g.window()->childAt(inBubble);
        QVERIFY(atBubble && (atBubble == g.bubble() || g.bubble()->isAncestorOf(atBubble)));

        // A step without a target: bubble at the bottom centre, no dim.
        g.guide().start(generic(), 3);
        Fixture::settle();
        QVERIFY(!overlay->currentLayout().hole);
        QVERIFY(!overlay->hasTargetFlag());
        // In QRectF the bottom is y plus height, so the 12 px gap comes out exact, without the
        // off-by-one of QRect.
        const QRectF bubble = overlay->currentLayout().bubble;
        QCOMPARE(bubble.bottom(), overlay->height() - 12.0);
        QCOMPARE(bubble.center().x(), overlay->width() / 2.0);

        // A target with no control yet (no person profile open): dim, no hole.
        g.guide().start(personModule(), 1);
        Fixture::settle();
        QCOMPARE(overlay->placement(), OnboardingTargetLookup::Placement::NotOnScreen);
        QVERIFY(!overlay->currentLayout().hole);
        QVERIFY(overlay->hasTargetFlag());
    }

    void clickOnADimmedControlReachesIt()
    {
        Fixture g;
        g.guide().start(taskModule());
        Fixture::settle();
        auto *today = qobject_cast<TodayScreen *>(g.main->tabScreen(0));
        QWidget *ai = today->guideTarget(TodayScreen::kTargetAi);
        QVERIFY(ai && ai->isVisible());
        // The AI button is dimmed (the hole is on the quadrant card), yet a
        // click there opens its page.
        const QPoint at = ai->mapTo(g.window(), ai->rect().center());
        QVERIFY(!g.bubble()->geometry().contains(at));
        // childAt() finds the button itself, so neither the layer nor the dim lies in the way of
        // the mouse here.
        QCOMPARE(g.window()->childAt(at), ai);
        // Sent to the window and not to the button, so the click takes the normal way through Qt's
        // hit test; clicking the widget directly would succeed even under a layer that swallows
        // clicks.
        QTest::mouseClick(g.window()->windowHandle(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(g.f->stack->depth(), 2);
    }

    // Covering the page is noticed on its own, but uncovering is found by a timer, which runs only
    // while the overlay is covered. That is why the pop alone leaves it covered and the test clock
    // has to be moved on by one watch period.
    void hiddenWhileItsPageIsCovered()
    {
        Fixture g;
        g.guide().start(taskModule());
        Fixture::settle();
        OnboardingOverlay *overlay = g.overlay();
        QTRY_VERIFY(overlay->currentLayout().hole.has_value());
        QVERIFY(!overlay->isWatching());

        // A page over the main screen (the task form is one).
        auto *form = new QLabel(QStringLiteral("任务表单"));
        g.f->stack->push(form, QStringLiteral("/task/form"));
        QTRY_VERIFY(overlay->isCovered());
        QVERIFY(g.host->isHidden());
        QVERIFY(g.layer->isHidden());
        QVERIFY(overlay->isWatching());
        // Back within one watch period of the page closing.
        g.f->stack->pop();
        Fixture::settle();
        QVERIFY(overlay->isCovered());
        Clock::advanceForTesting(OnboardingOverlay::kWatchMs);
        QVERIFY(!overlay->isCovered());
        QVERIFY(!overlay->isWatching());
        QVERIFY(g.host->isVisible());

        // A sheet over the page covers it too.
        ModalOverlay *sheet = ModalOverlay::open(g.main, new QLabel(QStringLiteral("选项")),
                                                 ModalOverlay::Placement::Sheet);
        QTRY_VERIFY(overlay->isCovered());
        // Dismissing the sheet behaves like closing the page: the overlay returns at the next
        // watch tick.
        sheet->dismiss();
        Fixture::settle();
        Clock::advanceForTesting(OnboardingOverlay::kWatchMs);
        QVERIFY(!overlay->isCovered());
    }

    // The two targets share a name but lie at different places, (10, 10) and (200, 300), so the
    // hole's rectangle tells which of them was picked. Each pop must move the guide to what is
    // then in front, without a new step.
    void theFrontPageCountsAmongSeveral()
    {
        Fixture g;
        // Two controls of one name on two stacked pages: the front one counts.
        auto *back = new QWidget;
        auto *backTarget = new QPushButton(QStringLiteral("往来"), back);
        backTarget->setGeometry(10, 10, 80, 30);
        backTarget->setProperty("onboardingTarget", QStringLiteral("person.profile.money"));
        g.f->stack->push(back, QStringLiteral("/person/a"));
        auto *front = new QWidget;
        auto *frontTarget = new QPushButton(QStringLiteral("往来"), front);
        frontTarget->setGeometry(200, 300, 80, 30);
        frontTarget->setProperty("onboardingTarget", QStringLiteral("person.profile.money"));
        g.f->stack->push(front, QStringLiteral("/person/b"));
        g.guide().start(personModule(), 1);
        Fixture::settle();
        QTRY_VERIFY(g.overlay()->currentLayout().hole.has_value());
        QCOMPARE(g.overlay()->currentLayout().hole->toRect(), rectIn(frontTarget, g.overlay()));
        // The front page goes: the other one is in front again.
        g.f->stack->pop();
        QTRY_COMPARE(g.overlay()->currentLayout().hole->toRect(), rectIn(backTarget, g.overlay()));
        // Its page goes too: no control of the name is left.
        g.f->stack->pop();
        QTRY_COMPARE(g.overlay()->placement(), OnboardingTargetLookup::Placement::NotOnScreen);
    }

    // The first step offers two ways, import or manual entry. A refusal takes the second for the
    // user: the host swaps in another step with its own title and target, and says so in a toast.
    void refusedContactsSwitchToManualEntry()
    {
        Fixture g;
        // What the platform will answer when asked for permission; the import test sets the
        // permission already granted instead.
        g.f->platform.contacts.answer = ContactsPermission::Denied;
        g.guide().start(generic());
        Fixture::settle();
        QVERIFY(g.bubble()->manualButton()->isVisible());
        QVERIFY(!g.bubble()->nextButton()->isVisible());
        TestWait::await(g.host->importContacts());
        QVERIFY(!g.host->contactChoice());
        QVERIFY(!g.host->isImporting());
        QCOMPARE(g.host->effectiveStep()->title, QStringLiteral("新增一个联系人"));
        QCOMPARE(g.host->effectiveStep()->target, QStringLiteral("person.add"));
        QCOMPARE(g.toast(), QStringLiteral("未获得通讯录权限，改为手动新增"));
        Fixture::settle();
        QVERIFY(!g.bubble()->manualButton()->isVisible());
        QCOMPARE(g.bubble()->nextButton()->text(), QStringLiteral("完成本步后继续"));
        // "手动新增" does the same without asking.
        g.guide().start(office());
        Fixture::settle();
        QVERIFY(g.host->contactChoice());
        g.bubble()->manualButton()->click();
        QCOMPARE(g.host->effectiveStep()->target, QStringLiteral("person.add"));
    }

    // The import runs as a coroutine while the test plays the user in the picker it opens. The
    // step completes from the import's result, and the toast takes both numbers from the service's
    // answer.
    void importCompletesThePersonStep()
    {
        Fixture g;
        g.f->platform.contacts.permission = ContactsPermission::Granted;
        g.f->platform.contacts.contacts = {contact(QStringLiteral("1"), QStringLiteral("王小明")),
                                           contact(QStringLiteral("2"), QStringLiteral("张三"))};
        g.http.on("POST", QStringLiteral("/persons/import"),
                  ScriptedHttpServer::json(200, {{"imported", 2}, {"skipped_duplicates", 1}}));
        g.guide().start(business());
        Fixture::settle();
        QVERIFY(!g.host->isComplete());
        bool done = false;
        // Host and flag are parameters and not captures: a coroutine copies its parameters into
        // its frame, while captures stay in the lambda object and are gone when that goes.
        auto run = [](OnboardingHost *host, bool *done) -> QCoro::Task<void> {
            co_await host->importContacts();
            *done = true;
        };
        // The task starts running at the call and is kept in a variable, so the busy state can be
        // checked straight away, before any event has been handled.
        auto importing = run(g.host, &done);
        QVERIFY(g.host->isImporting());
        QVERIFY(!g.bubble()->importButton()->isEnabled());
        QVERIFY(!g.bubble()->manualButton()->isEnabled());
        QVERIFY(g.bubble()->importButton()->text().isEmpty()); // the spinner instead
        ContactsPickerScreen *picker = nullptr;
        // The assignment is part of the polled condition, so once it holds, picker points at the
        // page in front.
        QTRY_VERIFY((picker = qobject_cast<ContactsPickerScreen *>(g.f->stack->currentPage())));
        QTRY_VERIFY(!picker->isLoading());
        picker->selectAll();
        picker->confirm();
        QTRY_VERIFY(done);
        const auto sent = g.http.requestsFor("POST", QStringLiteral("/persons/import"));
        QCOMPARE(sent.size(), 1);
        // dump() leaves UTF-8 text unescaped by default, so the name can be searched for as it is
        // written.
        QCOMPARE(sent[0].json().dump().find("王小明") != std::string::npos, true);
        QVERIFY(g.host->isComplete());
        QVERIFY(!g.host->isImporting());
        QCOMPARE(g.toast(), QStringLiteral("导入成功 2 人，跳过重复 1 人"));
        Fixture::settle();
        QCOMPARE(g.bubble()->nextButton()->text(), QStringLiteral("下一步"));
        QVERIFY(g.bubble()->nextButton()->isEnabled());
    }

    // A gateway's HTML page in place of JSON must not end the guide or complete the step. The
    // choice stays open and the import button is usable again, so the user can retry or enter a
    // contact by hand.
    void failedImportLeavesTheStep()
    {
        Fixture g;
        g.f->platform.contacts.permission = ContactsPermission::Granted;
        g.f->platform.contacts.contacts = {contact(QStringLiteral("1"), QStringLiteral("王小明"))};
        g.http.on("POST", QStringLiteral("/persons/import"),
                  ScriptedHttpServer::raw(502, "<html>bad gateway</html>", "text/html"));
        g.guide().start(business());
        Fixture::settle();
        bool done = false;
        auto run = [](OnboardingHost *host, bool *done) -> QCoro::Task<void> {
            co_await host->importContacts();
            *done = true;
        };
        auto importing = run(g.host, &done);
        ContactsPickerScreen *picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<ContactsPickerScreen *>(g.f->stack->currentPage())));
        QTRY_VERIFY(!picker->isLoading());
        picker->selectAll();
        picker->confirm();
        // The flag is set only if importContacts() returns normally; an exception leaving it would
        // keep this false until the wait runs out.
        QTRY_VERIFY(done);
        QVERIFY(g.toast().startsWith(QStringLiteral("导入失败：")));
        QVERIFY(!g.host->isComplete());
        QVERIFY(g.host->contactChoice());
        QVERIFY(g.bubble()->importButton()->isEnabled());
    }
};

QTEST_MAIN(TestOnboardingHost)
#include "tst_onboarding_host.moc"
