// The guide's content tables, how a scenario is run (start, advance, stop),
// where progress is stored per user, and that the guide stops when the
// signed-in user goes away.

#include "../client/auth_fixture.h"
#include "test_platform.h"

#include "providers/onboarding_provider.h"
#include "services/onboarding_service.h"
#include "utils/onboarding_modules.h"
#include "utils/onboarding_scenarios.h"

#include <QSignalSpy>
#include <QtTest>

using namespace OnboardingScenarios;

namespace {

// The target names a step may use. scenariosAreWellFormed looks each non-empty step target up
// here, so a step that points at a new name fails, with that name printed, until the name is added
// to this list.
const QStringList kTargetNames = {
    QStringLiteral("person.import"),   QStringLiteral("person.add"),        QStringLiteral("person.network"),
    QStringLiteral("person.profile.money"), QStringLiteral("task.add"),     QStringLiteral("today.ai"),
    QStringLiteral("today.pomodoro"),  QStringLiteral("transaction.add"),   QStringLiteral("transaction.stats"),
    QStringLiteral("transaction.accounts"),
};

} // namespace

// Lets the shared scenario pointer be a test data column, stored by newRow and read back by
// QFETCH. The macro has to stand outside any namespace, hence the fully qualified name.
Q_DECLARE_METATYPE(OnboardingScenarios::Ptr)

class TestOnboardingProgress : public QObject {
    Q_OBJECT

private slots:
    // Every scenario and tour has the shape the guide relies on: scenarios
    // of four steps starting with the contact-entry step, tours of three;
    // every target is a name some control carries; tabs are 0 to 2.
    void scenariosAreWellFormed_data()
    {
        // Qt Test calls a slot ending in _data to build the rows, then runs the slot of the same
        // name without the suffix once per row. QFETCH finds a column by its name and type, so
        // both have to match what is declared here.
        QTest::addColumn<Ptr>("scenario");
        QTest::addColumn<bool>("isModule");
        QTest::addColumn<QString>("firstTitle");
        QTest::newRow("generic") << generic() << false << QStringLiteral("导入你的联系人");
        QTest::newRow("office") << office() << false << QStringLiteral("导入你的同事");
        QTest::newRow("family") << family() << false << QStringLiteral("导入你的亲友");
        QTest::newRow("business") << business() << false << QStringLiteral("导入你的客户");
        QTest::newRow("people tour") << personModule() << true << QStringLiteral("把联系人搬进来");
        QTest::newRow("task tour") << taskModule() << true << QStringLiteral("新建一个任务");
        QTest::newRow("money tour") << transactionModule() << true << QStringLiteral("记第一笔账");
    }
    void scenariosAreWellFormed()
    {
        QFETCH(Ptr, scenario);
        QFETCH(bool, isModule);
        QFETCH(QString, firstTitle);
        QVERIFY(scenario);
        QCOMPARE(scenario->isModule, isModule);
        QCOMPARE(scenario->stepCount(), isModule ? 3 : 4);
        QCOMPARE(scenario->steps.first().title, firstTitle);
        for (int i = 0; i < scenario->stepCount(); ++i) {
            const OnboardingStep &s = scenario->steps[i];
            // An empty target is allowed and means a step that points at nothing. Any other value
            // must match a listed name exactly.
            QVERIFY2(s.target.isEmpty() || kTargetNames.contains(s.target), qPrintable(s.target));
            QVERIFY(s.tab >= 0 && s.tab <= 2);
            QVERIFY(!s.title.isEmpty() && !s.body.isEmpty());
            // Worked through: step 0 of the people tour targets "person.import", so it must be an
            // entry step; step 0 of the task tour has another target, so it must not be; step 1 or
            // later must not be in either case.
            const bool entry = s.kind == OnboardingStepKind::contactEntry;
            // Only the first step of a scenario (and the people tour's) is
            // a contact-entry step, and such a step completes on a person.
            QCOMPARE(entry, i == 0 && (!isModule || s.target == QLatin1String("person.import")));
            if (entry)
                QVERIFY(s.check == OnboardingCheck::person);
        }
        if (!isModule) {
            // The whole step is compared, not just its title: the four scenarios may differ in the
            // wording of their first step and in nothing else that the comparison covers.
            QCOMPARE(scenario->steps.first(), contactEntryStep(firstTitle));
            // The last step of a scenario points at nothing and needs nothing.
            QVERIFY(!scenario->steps.last().hasTarget());
            QVERIFY(scenario->steps.last().check == OnboardingCheck::none);
        }
        // Built once and shared.
        QCOMPARE(scenarioFor(QStringLiteral("family")).get(), family().get());
    }

    void scenarioForIdentity_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<Ptr>("expected");
        // Six identities share the business scenario. The id doubles as the row name, so a failure
        // shows which one went astray.
        for (const char *id : {"business", "sales", "entrepreneur", "professional", "lawyer", "freelancer"})
            QTest::newRow(id) << QString::fromLatin1(id) << business();
        QTest::newRow("office") << QStringLiteral("office") << office();
        QTest::newRow("family") << QStringLiteral("family") << family();
        QTest::newRow("generic") << QStringLiteral("generic") << generic();
        QTest::newRow("unknown") << QStringLiteral("astronaut") << generic();
        QTest::newRow("empty") << QString() << generic();
        QTest::newRow("case matters") << QStringLiteral("Lawyer") << generic();
    }
    void scenarioForIdentity()
    {
        QFETCH(QString, identity);
        QFETCH(Ptr, expected);
        // Compares addresses, not contents. This works because a scenario is built once, so the
        // same identity has to yield the very same object; a rebuilt copy with equal steps would
        // fail.
        QCOMPARE(scenarioFor(identity).get(), expected.get());
    }

    void moduleScenarioForModule()
    {
        QCOMPARE(moduleScenarioFor(QStringLiteral("transaction")).get(), transactionModule().get());
        QCOMPARE(moduleScenarioFor(QStringLiteral("task")).get(), taskModule().get());
        QCOMPARE(moduleScenarioFor(QStringLiteral("person")).get(), personModule().get());
        // An unknown module id falls back to the people tour instead of giving null.
        QCOMPARE(moduleScenarioFor(QStringLiteral("anything")).get(), personModule().get());
        // Every module the centre offers has its own tour, and every
        // identity it offers has a scenario other than the generic one.
        QSet<const OnboardingScenario *> tours;
        // The set keeps one entry per distinct address, so modules that share a tour, for instance
        // through the fallback to the people tour, add nothing to the size checked below.
        for (const OnboardingModule &m : OnboardingModules::modules())
            tours.insert(moduleScenarioFor(m.id).get());
        QCOMPARE(tours.size(), 3);
        QCOMPARE(OnboardingModules::identities().size(), 3);
        for (const OnboardingIdentity &i : OnboardingModules::identities())
            QVERIFY(scenarioFor(i.id).get() != generic().get());
    }

    void manualEntryKeepsTabAndCheck()
    {
        const OnboardingStep entry = business()->steps.first();
        // The manual variant swaps target and title but keeps the tab, the person check and the
        // contact-entry kind, so it is completed by the same event as the import step it stands in
        // for.
        const OnboardingStep manual = manualEntryStep(entry);
        QCOMPARE(manual.target, QStringLiteral("person.add"));
        QCOMPARE(manual.title, QStringLiteral("新增一个联系人"));
        QCOMPARE(manual.tab, entry.tab);
        QVERIFY(manual.check == OnboardingCheck::person);
        QVERIFY(manual.kind == OnboardingStepKind::contactEntry);
    }

    // ---- The running guide ------------------------------------------------

    void startClampsTheStep_data()
    {
        QTest::addColumn<int>("fromStep");
        QTest::addColumn<int>("expected");
        // Four steps have indexes 0 to 3, so a stored 7 becomes 3, -2 becomes 0, and 2 is kept.
        QTest::newRow("stored 7 of 4") << 7 << 3;
        QTest::newRow("negative") << -2 << 0;
        QTest::newRow("within") << 2 << 2;
    }
    void startClampsTheStep()
    {
        QFETCH(int, fromStep);
        QFETCH(int, expected);
        OnboardingProvider guide;
        // Turned off first so that the check after start() proves start() turns it on again. The
        // spy is created after this line and so does not count this change.
        guide.setDontShowAgain(false);
        QSignalSpy changes(&guide, &OnboardingProvider::changed);
        guide.start(generic(), fromStep);
        QCOMPARE(guide.stepIndex(), expected);
        QVERIFY(guide.isActive());
        QVERIFY(guide.dontShowAgain());
        QVERIFY(guide.currentStep() == generic()->steps[expected]);
        // One start sets scenario, step, active state and the flag, yet listeners hear a single
        // changed().
        QCOMPARE(changes.count(), 1);
    }

    void startWithoutStepsShowsNothing()
    {
        OnboardingProvider guide;
        // Starting a real scenario at step 2 first means the 0 expected below must come from the
        // second start resetting the index, not from a fresh provider's default.
        guide.start(generic(), 2);
        guide.start(std::make_shared<const OnboardingScenario>(OnboardingScenario{QStringLiteral("空"), {}, false}), 5);
        QCOMPARE(guide.stepIndex(), 0);
        QVERIFY(!guide.isActive());
        QVERIFY(!guide.currentStep());
        QVERIFY(!guide.hasCurrentStep());
        guide.advance();
        QVERIFY(!guide.isActive());
        // A null scenario is accepted and leaves no current step, the same outcome as a scenario
        // without steps.
        guide.start(nullptr);
        QVERIFY(!guide.hasCurrentStep());
    }

    void advanceWalksToTheEndAndStops()
    {
        OnboardingProvider guide;
        QSignalSpy changes(&guide, &OnboardingProvider::changed);
        guide.advance(); // no scenario: nothing happens
        QCOMPARE(changes.count(), 0);
        guide.start(taskModule());
        QVERIFY(!guide.isLastStep());
        guide.advance();
        guide.advance();
        QCOMPARE(guide.stepIndex(), 2);
        QVERIFY(guide.isLastStep());
        QVERIFY(guide.isActive());
        guide.advance();
        QVERIFY(!guide.isActive());
        // Finishing leaves the index on the last step, 2, rather than moving it to 3. The index
        // alone therefore does not tell a finished guide from one on its last step; isActive()
        // does.
        QCOMPARE(guide.stepIndex(), 2);
        QVERIFY(!guide.hasCurrentStep());
        // One signal for start(), two for the moves to steps 1 and 2, one for the advance that
        // stops the guide. The early advance() without a scenario added none.
        QCOMPARE(changes.count(), 4);
    }

    void dontShowAgainNotifiesOnChangeOnly()
    {
        OnboardingProvider guide;
        QSignalSpy changes(&guide, &OnboardingProvider::changed);
        // The flag starts out true, so setting it to true changes nothing and must stay silent.
        guide.setDontShowAgain(true);
        QCOMPARE(changes.count(), 0);
        guide.setDontShowAgain(false);
        QCOMPARE(changes.count(), 1);
        QVERIFY(!guide.dontShowAgain());
    }

    // ---- Stored progress --------------------------------------------------

    void serviceStoresPerUser()
    {
        // The service is handed no store, yet its writes show up in platform.preferences, so this
        // fixture has to be alive while the service is used.
        TestPlatform platform;
        OnboardingService service;
        const QString u1 = QStringLiteral("u1");
        QVERIFY(!service.identity(u1));
        QCOMPARE(service.step(u1), 0);
        QCOMPARE(service.isDone(u1), false);

        QVERIFY(service.setIdentity(u1, QStringLiteral("family")));
        QVERIFY(service.setStep(u1, 2));
        QVERIFY(service.setDone(u1, true));
        QCOMPARE(service.identity(u1).value_or(QString()), QStringLiteral("family"));
        QCOMPARE(service.step(u1), 2);
        QVERIFY(service.isDone(u1));
        // Pins the stored key format, a fixed prefix followed by the user id; changing it would
        // orphan saved progress. Each value_or default differs from the expected value, so a
        // missing key fails the check.
        QCOMPARE(platform.preferences.getString(QStringLiteral("onboarding_identity_u1")).value_or(QString()),
                 QStringLiteral("family"));
        QCOMPARE(platform.preferences.getInt(QStringLiteral("onboarding_step_u1")).value_or(-1), 2);
        QCOMPARE(platform.preferences.getBool(QStringLiteral("onboarding_done_u1")).value_or(false), true);

        // Another user starts from nothing.
        QVERIFY(!service.identity(QStringLiteral("u2")));
        QCOMPARE(service.step(QStringLiteral("u2")), 0);

        // Without a user nothing is written.
        const auto before = platform.preferences.values.size();
        // An empty user id makes the setters return false, and the unchanged entry count shows
        // that no key with an empty suffix was created.
        QVERIFY(!service.setStep(QString(), 3));
        QVERIFY(!service.setIdentity(QString(), QStringLiteral("office")));
        QCOMPARE(platform.preferences.values.size(), before);

        // A value of the wrong kind or out of range reads as the default.
        platform.preferences.setString(QStringLiteral("onboarding_step_u3"), QStringLiteral("2"));
        // The text "2" is not converted to a number; the step reads as 0.
        QCOMPARE(service.step(QStringLiteral("u3")), 0);
        platform.preferences.setInt(QStringLiteral("onboarding_step_u4"), qint64(1) << 40);
        QCOMPARE(service.step(QStringLiteral("u4")), 0);

        // A refused write says so.
        platform.preferences.failWrites = true;
        QVERIFY(!service.setStep(u1, 3));
        // The failed write leaves the earlier value in place, so a read still gives 2, not 3.
        QCOMPARE(service.step(u1), 2);
    }

    // ---- The guide belongs to the signed-in user --------------------------

    void signOutStopsTheGuide()
    {
        AuthFixture fx;
        OnboardingProvider guide;
        // Ties the guide to the sign-in state; without this connection neither a logout nor a
        // refused token would reach the provider in these tests.
        connectGuideToSignIn(*fx.auth, guide);
        fx.signIn();
        guide.start(generic(), 1);
        fx.server.queue("POST", QStringLiteral("/auth/logout"), {ScriptedHttpServer::json(200, {{"success", true}})});
        // Waits for the logout to finish, so the check below sees the state after the queued reply
        // has been handled.
        TestWait::await(fx.auth->logout());
        QVERIFY(!guide.isActive());
    }

    void refusedTokenStopsTheGuide()
    {
        AuthFixture fx;
        OnboardingProvider guide;
        connectGuideToSignIn(*fx.auth, guide);
        fx.signIn();
        guide.start(office());
        // A change that keeps the user (a refreshed user record) does not.
        fx.server.queue("GET", QStringLiteral("/auth/me"),
                        {ScriptedHttpServer::json(200, {{"id", 7}, {"username", "alice"}, {"nickname", "A"}}),
                         ScriptedHttpServer::json(401, {{"detail", "expired"}})});
        // Takes the first queued reply, the 200: the user stays signed in, so the guide must keep
        // running.
        TestWait::await(fx.auth->fetchUser());
        QVERIFY(guide.isActive());
        // Takes the second reply, the 401, which ends the sign-in and, through the connection, the
        // guide.
        TestWait::await(fx.auth->fetchUser());
        QVERIFY(!fx.auth->isLoggedIn());
        QVERIFY(!guide.isActive());
    }
};

// Supplies main(). The moc include below it is needed because a class with Q_OBJECT is defined in
// this source file rather than in a header.
QTEST_MAIN(TestOnboardingProgress)
#include "tst_onboarding_progress.moc"
