// The guide centre and module screen: the first-run start of the main
// screen, the choices and what they store, and the profile tab's opener.

#include "guide_fixture.h"

#include "controls/page_stack.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_center_screen.h"
#include "screens/onboarding/onboarding_module_screen.h"
#include "screens/profile/profile_screen.h"
#include "services/fire_and_forget.h"

#include <QPushButton>
#include <QtTest>

using namespace Guide;
using namespace OnboardingScenarios;

namespace {

// Runs the event loop until the page in front is a Screen, for at most 5 s. The condition itself
// stores the page it found, so a timeout returns null and callers check the pointer before using
// it.
template<typename Screen>
Screen *front(Fixture &g)
{
    Screen *screen = nullptr;
    QTest::qWaitFor([&] { return (screen = qobject_cast<Screen *>(g.f->stack->currentPage())) != nullptr; }, 5000);
    return screen;
}

} // namespace

// Lets scenario pointers travel through the test data table, which stores its columns as
// metatypes.
Q_DECLARE_METATYPE(OnboardingScenarios::Ptr)

class TestOnboardingCentre : public QObject {
    Q_OBJECT

private slots:
    // With no progress stored the main screen opens the centre by itself, and the guide waits for
    // a choice. "Later" counts as one: it stores "generic", starts that scenario at step 0 and
    // closes the centre, which leaves the main screen alone on the stack with the people tab
    // selected.
    void newUserLeavesTheCentreForTheGenericScenario()
    {
        Fixture g({1000, 720}, true);
        auto *centre = front<OnboardingCenterScreen>(g);
        QVERIFY(centre);
        QVERIFY(centre->isFirstRun());
        QVERIFY(!g.guide().isActive());
        QCOMPARE(centre->identityCards().size(), 3);
        QVERIFY(centre->laterButton());
        centre->laterButton()->click();
        QTRY_VERIFY(g.guide().isActive());
        QCOMPARE(g.service().identity(kUser).value_or(QString()), QStringLiteral("generic"));
        QCOMPARE(g.guide().scenario().get(), generic().get());
        QCOMPARE(g.guide().stepIndex(), 0);
        QTRY_COMPARE(g.f->stack->depth(), 1);
        QCOMPARE(g.main->selectedTab(), 1);
    }

    // Stored progress and what becomes of it: "lawyer" runs the business scenario and its stored 7
    // is brought down to step 3; an identity nobody knows falls back to the generic scenario but
    // keeps its step. A null scenario stands for "no guide".
    void storedProgressResumes_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("done");
        QTest::addColumn<Ptr>("scenario");
        QTest::addColumn<int>("step");
        QTest::newRow("lawyer at 7") << QStringLiteral("lawyer") << 7 << false << business() << 3;
        QTest::newRow("family at 2") << QStringLiteral("family") << 2 << false << family() << 2;
        QTest::newRow("unknown identity") << QStringLiteral("pilot") << 1 << false << generic() << 1;
        QTest::newRow("done: nothing") << QStringLiteral("office") << 1 << true << Ptr() << 0;
    }
    void storedProgressResumes()
    {
        QFETCH(QString, identity);
        QFETCH(int, stored);
        QFETCH(bool, done);
        QFETCH(Ptr, scenario);
        QFETCH(int, step);
        // The main screen is held back, because it acts on the stored progress when it comes up.
        // Everything has to be stored before pushMain().
        Fixture g({1000, 720}, true, false);
        g.service().setIdentity(kUser, identity);
        g.service().setStep(kUser, stored);
        g.service().setDone(kUser, done);
        auto *main = g.pushMain();
        // pushMain() has already let the posted work run, so the absence of both guide and centre
        // can be checked at once.
        if (!scenario) {
            QVERIFY(!g.guide().isActive());
            QVERIFY(!qobject_cast<OnboardingCenterScreen *>(g.f->stack->currentPage()));
            return;
        }
        QTRY_VERIFY(g.guide().isActive());
        QCOMPARE(g.guide().scenario().get(), scenario.get());
        QCOMPARE(g.guide().stepIndex(), step);
        QCOMPARE(main->selectedTab(), scenario->steps[step].tab);
    }

    void choosingAnIdentityStartsItsScenario()
    {
        Fixture g;
        OnboardingCenterScreen::install(g.f->context);
        g.service().setIdentity(kUser, QStringLiteral("office"));
        g.service().setStep(kUser, 2);
        g.service().setDone(kUser, false);
        // Goes through the opener that install() has set, as the profile tab does. Opened this way
        // the centre is no first run and so has no "later" button.
        g.f->context.profileSeams().openGuideCentre(g.main);
        auto *centre = front<OnboardingCenterScreen>(g);
        QVERIFY(centre);
        QVERIFY(!centre->isFirstRun());
        QVERIFY(!centre->laterButton());
        // The family card is highlighted although the stored identity is "office", so the
        // highlight does not tell what is stored.
        OnboardingCard *familyCard = centre->findChild<OnboardingCard *>(QStringLiteral("identityCard_family"));
        QVERIFY(familyCard && familyCard->isHighlighted());
        QCOMPARE(familyCard->title(), QStringLiteral("亲友 / 人情"));
        familyCard->click();
        QCOMPARE(g.service().identity(kUser).value_or(QString()), QStringLiteral("family"));
        // The new scenario starts at its first step, now and after a restart.
        QCOMPARE(g.service().step(kUser), 0);
        QVERIFY(!g.service().isDone(kUser));
        QCOMPARE(g.guide().scenario().get(), family().get());
        QCOMPARE(g.guide().stepIndex(), 0);
        QTRY_COMPARE(g.f->stack->depth(), 1);
        QCOMPARE(g.main->selectedTab(), 1);
    }

    // Modules are tours beside the identity scenarios: neither looking at them nor starting one
    // may touch the stored identity, step or done flag. The three values are taken before the
    // centre opens and compared after the module has started.
    void choosingAModuleLeavesProgressAlone()
    {
        Fixture g;
        g.service().setIdentity(kUser, QStringLiteral("office"));
        g.service().setStep(kUser, 2);
        const auto before = g.progress();
        // Runs on by itself while the test works with the page it opens.
        startDetached(OnboardingCenterScreen::open(g.main, g.f->context, false), "test: centre");
        auto *centre = front<OnboardingCenterScreen>(g);
        QVERIFY(centre);
        QVERIFY(!centre->modulesCard()->isHighlighted());

        // Back from the module screen changes nothing.
        centre->modulesCard()->click();
        auto *modules = front<OnboardingModuleScreen>(g);
        QVERIFY(modules);
        QCOMPARE(modules->cards().size(), 3);
        modules->leave();
        QTRY_COMPARE(g.f->stack->currentPage(), static_cast<QWidget *>(centre));
        QVERIFY(!g.guide().isActive());

        // Opens the module screen a second time; the pointer is fetched anew because the first one
        // was left. Choosing a card then closes both the module screen and the centre, so the
        // depth is back to 1.
        centre->modulesCard()->click();
        modules = front<OnboardingModuleScreen>(g);
        QVERIFY(modules);
        modules->findChild<OnboardingCard *>(QStringLiteral("moduleCard_transaction"))->click();
        QTRY_VERIFY(g.guide().isActive());
        QCOMPARE(g.guide().scenario().get(), transactionModule().get());
        QCOMPARE(g.guide().stepIndex(), 0);
        QTRY_COMPARE(g.f->stack->depth(), 1);
        QVERIFY(g.progress() == before);
        QCOMPARE(g.main->selectedTab(), 2);
    }

    // The fixture's own main screen was pushed before install() ran, so a second one is built
    // here. The entry opens the centre in the same form as a later visit, without the "later"
    // button.
    void profileEntryOpensTheCentre()
    {
        Fixture g;
        OnboardingCenterScreen::install(g.f->context);
        // The profile tab built after the opener was set offers the entry.
        auto *main = g.f->push(new MainScreen(g.f->context), QStringLiteral("/home2"));
        main->selectTab(3);
        auto *profile = qobject_cast<ProfileScreen *>(main->tabScreen(3));
        QVERIFY(profile);
        profile->openGuideCentre();
        auto *centre = front<OnboardingCenterScreen>(g);
        QVERIFY(centre);
        QVERIFY(!centre->laterButton());
    }
};

QTEST_MAIN(TestOnboardingCentre)
#include "tst_onboarding_centre.moc"
