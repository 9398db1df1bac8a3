// What a screen reader finds: the accessibility tree (QAccessible) of the
// main screen, each tab's built screens and the dialogs and sheets they
// open. Every focusable element must carry a name, the navigation is a tab
// list of four named tabs with exactly one selected, the keyboard moves the
// selection and the move is announced. A screen added later gets a row in
// kScreens.

#include "../people/people_fixture.h"
#include "../profile/profile_fixture.h"

#include "controls/accessible_announce.h"
#include "controls/app_dialogs.h"
#include "controls/app_toast.h"
#include "controls/bottom_tab_bar.h"
#include "controls/navigation_rail.h"
#include "controls/offline_banner.h"
#include "controls/segmented_selector.h"
#include "providers/relation_types_provider.h"
#include "screens/money/account_overview_page.h"
#include "screens/money/ai_summary_screen.h"
#include "screens/money/transaction_form_page.h"
#include "screens/money/transaction_stats_page.h"
#include "screens/network/my_network_mind_map_screen.h"
#include "screens/network/person_graph_screen.h"
#include "screens/network/person_path_screen.h"
#include "screens/onboarding/onboarding_center_screen.h"
#include "screens/onboarding/onboarding_module_screen.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
#include "screens/people/add_relation_dialog.h"
#include "screens/people/person_detail_screen.h"
#include "screens/people/person_list_screen.h"
#include "screens/people/person_list_view.h"
#include "screens/people/person_profile_screen.h"
#include "screens/profile/change_password_screen.h"
#include "screens/profile/devices_sheet.h"
#include "screens/profile/edit_avatar_screen.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/feedback_sheet.h"
#include "screens/profile/privacy_policy_screen.h"
#include "screens/profile/profile_screen.h"
#include "screens/today/task_form_page.h"
#include "screens/today/task_screen.h"

#include <QAccessible>
#include <QtTest>

#include <functional>

namespace {

// The accessibility events sent while a test runs.
struct EventLog {
    // One event as the observer saw it. object is the raw pointer taken from the event and owns
    // nothing, so it can be followed just as long as that control lives. child is the index of an
    // element inside the control, such as tab 2 of the navigation bar.
    struct Entry {
        QAccessible::Event type;
        QObject *object;
        int child;
        QString childName;
    };
    QList<Entry> entries;
};
// Points at the test object's m_log from initTestCase to cleanupTestCase. While it is null,
// recordEvent drops what arrives.
EventLog *g_log = nullptr;

void recordEvent(QAccessibleEvent *event)
{
    if (!g_log)
        return;
    // The name is read while the event is being delivered, because the element's state may have
    // moved on by the time a test looks at the log. It stays empty when the event has no
    // interface.
    QString childName;
    if (QAccessibleInterface *iface = event->accessibleInterface())
        childName = iface->text(QAccessible::Name);
    g_log->entries.push_back({event->type(), event->object(), event->child(), childName});
}

// Builds the line a failing walk prints for one element. An element without a QObject of its own,
// such as a row or tab drawn by its parent, is told apart by its surroundings: an unnamed list
// item inside a widget called "list" gives "element (role 22,  in list)", as the role is printed
// in hex and ListItem is 0x22.
QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    QString where;
    // The climb starts at the element itself and stops at the nearest one whose object has a name.
    // If none has, the place stays empty.
    for (QAccessibleInterface *p = iface; p; p = p->parent()) {
        if (QObject *o = p->object(); o && !o->objectName().isEmpty()) {
            where = o->objectName();
            break;
        }
    }
    return QStringLiteral("%1 (role %2, %3 in %4)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("element"))
        .arg(int(iface->role()), 0, 16)
        .arg(object ? object->objectName() : QString(), where);
}

// Walks the visible part of the tree under `iface`; collects the focusable
// elements without a name, and the list items without one.
void collectUnnamed(QAccessibleInterface *iface, QStringList &unnamed, int depth = 0)
{
    // The depth limit ends the walk should a tree lead back into itself. Elements more than 60
    // levels down are therefore not looked at.
    if (!iface || !iface->isValid() || depth > 60)
        return;
    const QAccessible::State state = iface->state();
    // A hidden or offscreen element ends the walk for its whole subtree, so its children are not
    // reported either. A row scrolled out of view counts as offscreen if its interface says so.
    if (state.invisible || state.offscreen)
        return;
    // List items and tabs count even when they are not focusable: the keyboard focus can rest on
    // the list or bar around them, while the reader still speaks the item.
    const bool needsName = state.focusable || iface->role() == QAccessible::ListItem
        || iface->role() == QAccessible::PageTab;
    // A name made of blanks counts as missing. The walk goes on below an unnamed element, so one
    // run lists the whole set instead of stopping at the first.
    if (needsName && iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), unnamed, depth + 1);
}

// Depth-first search that returns the first element with the role, the starting element included.
// With an object given, the element must also belong to that very object, which tells two controls
// of the same role apart. Unlike collectUnnamed it does not skip hidden elements. Null means
// nothing matched.
QAccessibleInterface *findRole(QAccessibleInterface *iface, QAccessible::Role role, QObject *object = nullptr)
{
    if (!iface)
        return nullptr;
    if (iface->role() == role && (!object || iface->object() == object))
        return iface;
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface *found = findRole(iface->child(i), role, object))
            return found;
    }
    return nullptr;
}

// The screens walked: each opens itself in a fresh environment and returns
// the window to walk, or null when it did not get ready.
struct Env {
    // Members are destroyed in reverse order, so the server, declared first, outlives the fixtures
    // that hold its base URL. Keep it at the top.
    ScriptedHttpServer http;
    std::unique_ptr<People::Fixture> people;
    std::unique_ptr<Profile::Fixture> profile;
    // Holds the tasks of dialogs that are still waiting for an answer. A row that opens a dialog
    // through a coroutine parks the task here, so that the handle lives as long as the walk.
    std::vector<QCoro::Task<void>> running;

    // Builds a signed-in people environment. A second call replaces the fixture and with it the
    // window, so a reference from an earlier call is no longer valid. openMain calls this itself,
    // and a test that uses openMain must not call it again.
    People::Fixture &peopleFixture(QSize size)
    {
        people = std::make_unique<People::Fixture>(http.baseUrl(), size);
        people->signIn();
        return *people;
    }
    // The login answer has to be queued before login() is awaited, since the request is served
    // while the wait runs. Its device id dev-1 is also the first entry of the device list in
    // servePeople, so the current device is found among the listed ones.
    Profile::Fixture &profileFixture(QSize size)
    {
        profile = std::make_unique<Profile::Fixture>(http.baseUrl(), size);
        http.queue("POST", QStringLiteral("/auth/login"),
                   {ScriptedHttpServer::json(200, {{"token", "tok"}, {"user", Profile::user("13812345678")},
                                                   {"device", {{"id", "dev-1"}}}})});
        TestWait::await(profile->auth->login(QStringLiteral("alice"), QStringLiteral("secret-pw")));
        return *profile;
    }
};

// A person with a phone contact and two tags, so that the screens given this record have more than
// the bare fields to show. Its id "me" is the one used by /persons/me and by relation r1 in
// servePeople.
Json existingPerson()
{
    Json me = People::person("me", "王小明", "客户", "星云科技", "总监");
    me["contacts"] = Json::parse(R"([{"type":"phone","value":"138 0000 1111"}])");
    me["tags"] = "重要客户,同学";
    return me;
}

// Registers the answers the screens load from. Call it before a screen is opened, because loading
// starts with the screen. The records fit together: r1 joins "me" to p2, and both are in the
// person page. p2 is the one person of type 同事, which listRowsAreNamedItems relies on for its
// header "同事，1 人".
void servePeople(ScriptedHttpServer &http)
{
    http.on("GET", QStringLiteral("/persons/me"), ScriptedHttpServer::json(200, existingPerson()));
    http.on("GET", QStringLiteral("/person-relations/"),
            ScriptedHttpServer::json(200, Json::parse(R"([{"id":"r1","person_id":"me","related_person_id":"p2","relation_type":"同事"}])")));
    http.on("GET", QStringLiteral("/persons/"),
            ScriptedHttpServer::json(200, People::page({existingPerson(), People::person("p2", "李雷", "同事", "海风贸易", "经理"),
                                                        People::person("p3", "韩梅梅", "朋友")})));
    http.on("GET", QStringLiteral("/tasks/"),
            ScriptedHttpServer::json(200, Json::parse(R"([{"id":"t1","title":"帮忙看合同","status":"pending"}])")));
    http.on("GET", QStringLiteral("/transactions/"),
            ScriptedHttpServer::json(200, Json::parse(R"([{"id":"m1","direction":"expense","amount":88.5,"description":"请吃饭","date":"2024-06-25"}])")));
    http.on("GET", QStringLiteral("/accounts/"), ScriptedHttpServer::json(200, Json::array()));
    // The second device comes without a device_name, so the rows have to find a name for it from
    // what is left. The "profile-tab" row waits for exactly two devices; change both together.
    http.on("GET", QStringLiteral("/auth/devices"),
            ScriptedHttpServer::json(200, Json::array({{{"id", "dev-1"}, {"device_type", "linux"}, {"device_name", "Studio"}},
                                                       {{"id", "dev-2"}, {"device_type", "ios"}}})));
}

// Pushes the main screen and selects a tab: 0 today, 1 people, 2 money, 3 me. For the people tab
// it also waits until the list shows its content, since before that there are no rows to walk; if
// the list does not come within the time limit the result is null. The other tabs are returned
// without such a wait.
MainScreen *openMain(Env &env, QSize size, int tab)
{
    People::Fixture &f = env.peopleFixture(size);
    auto *main = f.push(new MainScreen(f.context), QStringLiteral("/home"));
    main->selectTab(tab);
    if (tab == 1) {
        auto *list = qobject_cast<PersonListScreen *>(main->tabScreen(1));
        if (!list || !QTest::qWaitFor([list] { return list->content() == PersonListScreen::Content::List; }))
            return nullptr;
    }
    return main;
}

// Hands its argument back so that an opener can end with it. Call it last, after the pushes and
// overlays, because it is what lets their pending events run.
QWidget *settled(QWidget *window)
{
    // The fixtures run on manual time: open animations have ended once
    // the events ran, so overlays are in place.
    TestWait::settle();
    return window;
}

// One row of the walk. open() gets an Env whose server already has its answers, and must leave
// whatever it builds inside that Env: the returned window belongs to the fixture there and has to
// outlive the lambda.
struct ScreenCase {
    const char *name;
    std::function<QWidget *(Env &)> open;
};

// The position in this table is the test data, and the name is the row's label, so one screen can
// be run alone with everyFocusableElementIsNamed:login. An opener takes one of the two fixtures,
// pushes its screen, waits for loaded data where the walk depends on it, and returns the fixture's
// window.
const ScreenCase kScreens[] = {
    {"login", [](Env &env) -> QWidget * {
         // profileFixture has already signed in by now; the login screen is simply pushed on top
         // of that, which is enough to walk it.
         Profile::Fixture &f = env.profileFixture({600, 800});
         f.push(new LoginScreen(f.context), QStringLiteral("/login"));
         return settled(f.window.get());
     }},
    {"login-phone", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({1024, 800});
         // push() returns the screen it was given, so the phone method can be switched on before
         // the window is settled and walked.
         f.push(new LoginScreen(f.context), QStringLiteral("/login"))->setMethod(LoginScreen::Phone);
         return settled(f.window.get());
     }},
    {"main-today-wide", [](Env &env) -> QWidget * {
         // The main screen returned by openMain serves here just as the sign that it is ready. The
         // walk starts at the window around it, so overlays are covered too.
         return openMain(env, {1024, 768}, 0) ? settled(env.people->window.get()) : nullptr;
     }},
    {"main-people-wide", [](Env &env) -> QWidget * {
         return openMain(env, {1024, 768}, 1) ? settled(env.people->window.get()) : nullptr;
     }},
    {"main-people-narrow", [](Env &env) -> QWidget * {
         return openMain(env, {600, 900}, 1) ? settled(env.people->window.get()) : nullptr;
     }},
    {"main-money-narrow", [](Env &env) -> QWidget * {
         return openMain(env, {600, 900}, 2) ? settled(env.people->window.get()) : nullptr;
     }},
    {"main-me-wide", [](Env &env) -> QWidget * {
         return openMain(env, {1024, 768}, 3) ? settled(env.people->window.get()) : nullptr;
     }},
    {"person-editor-new", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({900, 900});
         f.push(new PersonDetailScreen(f.context));
         return settled(f.window.get());
     }},
    {"person-editor", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({900, 900});
         auto *editor = f.push(new PersonDetailScreen(f.context, existingPerson()));
         // Relations, linked records and the list of persons load separately. Walking before the
         // three are in would look at a half-filled editor and pass without having seen the rows.
         if (!QTest::qWaitFor([editor] {
                 return !editor->relationsLoading() && !editor->linkedLoading() && !editor->allPersons().isEmpty();
             }))
             return nullptr;
         return settled(f.window.get());
     }},
    {"person-profile", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({900, 900});
         // The wait asks for a non-empty relation list as well as the end of loading, so relation
         // r1 from servePeople must be there. Without it the wait runs out and the row fails as
         // not ready.
         auto *profile = f.push(new PersonProfileScreen(f.context, existingPerson()));
         // Its relations and linked records arrive.
         if (!QTest::qWaitFor([profile] { return !profile->isLoading() && !profile->relations().isEmpty(); }))
             return nullptr;
         return settled(f.window.get());
     }},
    {"add-relation-dialog", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({900, 720});
         // An empty page is the context the dialog opens over, so nothing of a real screen mixes
         // into the result.
         auto *page = f.push(new QWidget);
         ModalOverlay::open(page, new AddRelationDialog({Person(People::person("p2", "李雷"))}, f.context.relationTypes().types()),
                            ModalOverlay::Placement::Dialog);
         return settled(f.window.get());
     }},
    {"confirm-dialog", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({900, 720});
         auto *page = f.push(new QWidget);
         // The page is passed as a parameter and not captured. Parameters are copied into the
         // coroutine's frame, whereas captures live in the lambda object, a temporary that is gone
         // after this statement while the dialog is still suspended.
         env.running.push_back([](QWidget *context) -> QCoro::Task<void> {
             co_await showConfirm(context, QStringLiteral("确定删除「张三」吗？"), QStringLiteral("删除联系人"));
         }(page));
         return settled(f.window.get());
     }},
    {"text-prompt", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({900, 720});
         auto *page = f.push(new QWidget);
         // The context is a parameter for the same reason as in "confirm-dialog". The texts are,
         // in order, the label of the confirm button, the placeholder of the field and the
         // dialog's title.
         env.running.push_back([](QWidget *context) -> QCoro::Task<void> {
             co_await showTextPrompt(context, QStringLiteral("创建"), QStringLiteral("类型名称"), QStringLiteral("新增类型"));
         }(page));
         return settled(f.window.get());
     }},
    {"profile-tab", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({1024, 900});
         auto *screen = f.push(new ProfileScreen(f.context), QStringLiteral("/home/profile"));
         // Two is the number of devices servePeople answers with; the device rows exist once both
         // have arrived.
         if (!QTest::qWaitFor([screen] { return screen->devices().size() == 2; }))
             return nullptr;
         return settled(f.window.get());
     }},
    {"edit-profile", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({600, 900});
         f.push(new EditProfileScreen(f.context, Profile::user("13812345678")));
         return settled(f.window.get());
     }},
    {"edit-avatar", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({600, 900});
         f.push(new EditAvatarScreen(f.context));
         return settled(f.window.get());
     }},
    {"change-password", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({600, 900});
         f.push(new ChangePasswordScreen(f.context));
         return settled(f.window.get());
     }},
    {"guide-centre-first-run", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({600, 900});
         f.push(new OnboardingCenterScreen(f.context, true));
         return settled(f.window.get());
     }},
    {"guide-modules", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({1024, 900});
         f.push(new OnboardingModuleScreen);
         return settled(f.window.get());
     }},
    {"task-list", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({900, 900});
         f.push(new TaskScreen(f.context));
         return settled(f.window.get());
     }},
    {"task-form", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({600, 900});
         f.push(new TaskFormPage(f.context, TaskFormArgs{}));
         return settled(f.window.get());
     }},
    {"transaction-form", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({600, 900});
         f.push(new TransactionFormPage(f.context, std::nullopt));
         return settled(f.window.get());
     }},
    {"money-stats", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({1024, 900});
         // The range has to contain 2024-06-25, the date of the one transaction servePeople
         // offers, for the statistics to have something to show.
         f.push(new TransactionStatsPage(f.context, {QDate(2024, 6, 1), QDate(2024, 6, 30)}));
         return settled(f.window.get());
     }},
    {"accounts-overview", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({600, 900});
         f.push(new AccountOverviewPage(f.context));
         return settled(f.window.get());
     }},
    {"ai-summaries", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({600, 900});
         f.push(new AISummaryScreen(f.context));
         return settled(f.window.get());
     }},
    {"relationship-graph", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({1024, 800});
         // The id must be one the server knows: "me" is answered by /persons/me and is one end of
         // relation r1.
         f.push(new PersonGraphScreen(f.context, QStringLiteral("me"), QStringLiteral("王小明")));
         return settled(f.window.get());
     }},
    {"path-between-people", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({600, 900});
         f.push(new PersonPathScreen(f.context, QStringLiteral("me"), QStringLiteral("王小明")));
         return settled(f.window.get());
     }},
    {"network-map", [](Env &env) -> QWidget * {
         People::Fixture &f = env.peopleFixture({600, 900});
         f.push(new MyNetworkMindMapScreen(f.context));
         return settled(f.window.get());
     }},
    {"privacy-policy", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({600, 900});
         f.push(new PrivacyPolicyScreen);
         return settled(f.window.get());
     }},
    {"feedback-sheet", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({600, 900});
         auto *page = f.push(new QWidget);
         ModalOverlay::open(page, new FeedbackSheet(f.context), ModalOverlay::Placement::Sheet);
         return settled(f.window.get());
     }},
    {"devices-sheet", [](Env &env) -> QWidget * {
         Profile::Fixture &f = env.profileFixture({600, 900});
         auto *page = f.push(new QWidget);
         // The sheet gets its devices directly and asks no server. As in servePeople, the second
         // has no name, and dev-1 is passed below as the current device.
         const QList<Json> devices{{{"id", "dev-1"}, {"device_type", "linux"}, {"device_name", "Studio"}},
                                   {{"id", "dev-2"}, {"device_type", "ios"}}};
         ModalOverlay::open(page, new DevicesSheet(devices, QStringLiteral("dev-1")), ModalOverlay::Placement::Sheet);
         return settled(f.window.get());
     }},
};

} // namespace

// The test functions share one log. QtTest calls init() before each function and each data row, so
// a test sees just the events since its own start.
class TestAccessibility : public QObject {
    Q_OBJECT

    EventLog m_log;

private slots:
    void initTestCase()
    {
        // The offscreen platform has no accessibility bridge; the log sees
        // what the controls send it.
        AccessibleAnnounce::setObserverForTesting(recordEvent);
        g_log = &m_log;
    }
    void cleanupTestCase()
    {
        // Takes the observer out before the log pointer is cleared, so controls destroyed later
        // have nobody to report to.
        AccessibleAnnounce::setObserverForTesting({});
        g_log = nullptr;
    }
    // Clearing is more than tidiness: the entries hold raw pointers to controls of the previous
    // test, whose Env is gone by now, and statusMessagesAndDialogsAreAnnounced follows such
    // pointers.
    void init() { m_log.entries.clear(); }

    void everyFocusableElementIsNamed_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kScreens)); ++i)
            QTest::newRow(kScreens[i].name) << i;
    }
    // Opens one screen of kScreens and fails with the list of unnamed elements. The answers are
    // registered before open() runs, and env stays in scope to the end because the window belongs
    // to it.
    void everyFocusableElementIsNamed()
    {
        QFETCH(int, index);
        Env env;
        servePeople(env.http);
        QWidget *window = kScreens[index].open(env);
        QVERIFY2(window, "the screen did not get ready");
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
        QVERIFY(root);
        QStringList unnamed;
        collectUnnamed(root, unnamed);
        // Puts each unnamed element on a line of its own, so a failure shows the complete list.
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("\n  ") + unnamed.join(QStringLiteral("\n  "))));
    }

    void navigationIsATabList_data()
    {
        // The two widths lead to the two forms of the navigation. The test itself asks
        // isDesktopLayout() which one it got instead of relying on the row's name.
        QTest::addColumn<int>("width");
        QTest::newRow("rail") << 1024;
        QTest::newRow("tab bar") << 600;
    }
    // Runs the same checks on whichever bar is shown: names and selection, hit testing, keyboard,
    // then the press action. The steps build on each other, as the selection goes from tab 1 to 2
    // by keyboard and on to 3 by action.
    void navigationIsATabList()
    {
        QFETCH(int, width);
        Env env;
        servePeople(env.http);
        MainScreen *main = openMain(env, {width, 800}, 1);
        QVERIFY(main);
        // The casts give both branches the common type the conditional operator needs; rail and
        // tab bar are different classes.
        QWidget *bar = main->isDesktopLayout() ? static_cast<QWidget *>(main->rail())
                                               : static_cast<QWidget *>(main->tabBar());
        QVERIFY(bar->isVisible());
        // Searching from the window, and not asking for the bar's interface directly, also shows
        // that a reader going down the tree can reach the bar.
        QAccessibleInterface *list = findRole(QAccessible::queryAccessibleInterface(env.people->window.get()),
                                              QAccessible::PageTabList, bar);
        QVERIFY2(list, "the navigation is no tab list");

        // Reads the tree anew on each call, so it can be used before and after a change. The
        // selected values are child indexes of the bar, not positions among the tabs; children of
        // another role are passed over.
        auto tabs = [list] {
            QStringList names;
            QList<int> selected;
            for (int i = 0; i < list->childCount(); ++i) {
                QAccessibleInterface *tab = list->child(i);
                if (!tab || tab->role() != QAccessible::PageTab)
                    continue;
                names << tab->text(QAccessible::Name);
                if (tab->state().selected)
                    selected << i;
            }
            return std::pair{names, selected};
        };
        QCOMPARE(tabs().first, (QStringList{"今日", "人脉", "记账", "我"}));
        QCOMPARE(tabs().second, QList<int>{1});
        QCOMPARE(list->indexOfChild(list->child(2)), 2);
        // Where a pointer is, the tab there is found.
        const QRect third = list->child(2)->rect();
        // rect() and childAt() both use screen coordinates, so no mapping is needed. The
        // comparison is of pointers: the bar must hand out the same interface object for a tab
        // each time, as the focusChild() checks below expect too.
        QCOMPARE(list->childAt(third.center().x(), third.center().y()), list->child(2));

        // The keyboard: Tab into the bar marks the selected tab, the arrow
        // moves the mark (announced as focus on that tab), Enter chooses.
        env.people->window->activateWindow();
        // Keyboard focus is given within an active window, so hasFocus() below depends on this
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(env.people->window.get()));
        bar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(bar->hasFocus());
        QCOMPARE(list->focusChild(), list->child(1));
        // Drops the events of the focus change, so that the Focus event found next was caused by
        // the arrow key.
        m_log.entries.clear();
        // The rail is vertical and moves with Down, the tab bar is horizontal and moves with
        // Right. Either goes from tab 1 to tab 2.
        QTest::keyClick(bar, main->isDesktopLayout() ? Qt::Key_Down : Qt::Key_Right);
        QCOMPARE(list->focusChild(), list->child(2));
        // Looks for an event anywhere in the log, so the order of events is not checked. Tabs are
        // reported as children of the bar: the object is the bar and the child its index.
        auto announced = [this, bar](QAccessible::Event type, int child) {
            return std::any_of(m_log.entries.cbegin(), m_log.entries.cend(), [&](const EventLog::Entry &e) {
                return e.type == type && e.object == bar && e.child == child;
            });
        };
        QVERIFY(announced(QAccessible::Focus, 2));
        QCOMPARE(tabs().second, QList<int>{1}); // moving the mark chooses nothing
        QTest::keyClick(bar, Qt::Key_Return);
        QCOMPARE(main->selectedTab(), 2);
        QCOMPARE(tabs().second, QList<int>{2});
        QVERIFY(announced(QAccessible::Selection, 2));
        // Both tabs change state: tab 1 loses the selection and tab 2 gains it. A reader that
        // keeps states cached needs to hear of both.
        QVERIFY(announced(QAccessible::StateChanged, 1));
        QVERIFY(announced(QAccessible::StateChanged, 2));
        // The result can be dereferenced without a check, because announced(Selection, 2) has just
        // shown that such an entry exists. The name stored with it must be that of the third tab.
        const auto selection = std::find_if(m_log.entries.cbegin(), m_log.entries.cend(), [](const EventLog::Entry &e) {
            return e.type == QAccessible::Selection;
        });
        QCOMPARE(selection->childName, QStringLiteral("记账"));

        // The press action of a tab chooses it as a click does.
        QAccessibleInterface *me = list->child(3);
        // Needed before the calls below, as actionInterface() is null for an element without
        // actions. Press has to be the one action offered.
        QVERIFY(me->actionInterface());
        QCOMPARE(me->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        me->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(main->selectedTab(), 3);
        QCOMPARE(tabs().second, QList<int>{3});
    }

    // Checks the people list as a reader meets it: a named list whose children, headers included,
    // are list items with a spoken text.
    void listRowsAreNamedItems()
    {
        Env env;
        servePeople(env.http);
        MainScreen *main = openMain(env, {600, 900}, 1);
        QVERIFY(main);
        // The cast needs no check: openMain returns non-null for tab 1 just when the same cast
        // succeeded and the list had its content.
        auto *view = qobject_cast<PersonListScreen *>(main->tabScreen(1))->listView();
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("联系人列表"));
        QStringList rows;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *row = list->child(i);
            QCOMPARE(row->role(), QAccessible::ListItem);
            rows << row->text(QAccessible::Name);
        }
        // A person's row says the name and the second line; a group header
        // its type and size.
        const auto lilei = std::find_if(rows.cbegin(), rows.cend(), [](const QString &r) { return r.startsWith(u"李雷，"); });
        // The search includes the comma after the name, which keeps it to a person's row that goes
        // on after the name. This check must come before the next one, which dereferences the
        // result; 海风贸易 is the company servePeople gives p2.
        QVERIFY2(lilei != rows.cend(), qPrintable(rows.join(u" | ")));
        QVERIFY2(lilei->contains(u"海风贸易"), qPrintable(*lilei));
        // The count follows from servePeople, where one of the three persons is a 同事. Another
        // colleague there changes this text.
        QVERIFY2(rows.contains(QStringLiteral("同事，1 人")), qPrintable(rows.join(u" | ")));
    }

    // Sends two toasts, a banner and a dialog over one page and checks the event for each.
    void statusMessagesAndDialogsAreAnnounced()
    {
        Env env;
        servePeople(env.http);
        People::Fixture &f = env.peopleFixture({900, 720});
        auto *page = f.push(new QWidget);
        // Unlike childName in the log, role and name are read from the live object at the time of
        // the check. A check therefore has to follow its message directly, before the control
        // changes its text or is deleted.
        auto sent = [this](QAccessible::Event type, QAccessible::Role role, const QString &name) {
            return std::any_of(m_log.entries.cbegin(), m_log.entries.cend(), [&](const EventLog::Entry &e) {
                QAccessibleInterface *iface = e.object ? QAccessible::queryAccessibleInterface(e.object) : nullptr;
                return e.type == type && iface && iface->role() == role && iface->text(QAccessible::Name) == name;
            });
        };

        showAppToast(page, QStringLiteral("已保存"), {.success = true});
        QVERIFY(sent(QAccessible::Alert, QAccessible::Notification, QStringLiteral("已保存")));
        showAppToast(page, QStringLiteral("网络连接失败"), {.error = true});
        QVERIFY(sent(QAccessible::Alert, QAccessible::Notification, QStringLiteral("网络连接失败")));

        auto *banner = new OfflineBanner([] {}, QStringLiteral("离线模式 - 显示缓存数据"), page);
        // A widget created under a parent that is already visible stays hidden until it is shown,
        // so the alert is looked for after this call.
        banner->show();
        QVERIFY(sent(QAccessible::Alert, QAccessible::StatusBar, QStringLiteral("离线模式 - 显示缓存数据")));

        // A QCoro task runs at once up to its first suspension, so the dialog is open and its
        // start event logged when push_back returns. No event loop turn is needed before the
        // check.
        env.running.push_back([](QWidget *context) -> QCoro::Task<void> {
            co_await showConfirm(context, QStringLiteral("确定删除「张三」吗？"), QStringLiteral("删除联系人"));
        }(page));
        QVERIFY(sent(QAccessible::DialogStart, QAccessible::Dialog, QStringLiteral("删除联系人")));
        // The focus is inside the dialog, so a screen reader names it as the
        // context of the focused button.
        QWidget *focused = QApplication::focusWidget();
        // Both parts matter: something has the focus, and it lies inside an overlay. The Escape
        // below goes to that widget, as a real key press would.
        QVERIFY(focused && ModalOverlay::of(focused));
        QTest::keyClick(focused, Qt::Key_Escape);
        // Checked right after the key, while the dialog's object can still be asked for its role
        // and title.
        QVERIFY(sent(QAccessible::DialogEnd, QAccessible::Dialog, QStringLiteral("删除联系人")));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
