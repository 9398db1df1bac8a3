/*
 * Runs the people tab: header, search field, offline banner, a stack of four pages and a floating
 * add button. The provider holds the data; on its changed signal onProviderChanged brings the
 * model, the loading state, the banner and the visible page in line with it. User actions start
 * coroutines through startDetached, which load, edit, delete or import and so lead back to the
 * provider. A coroutine that uses the screen after waiting holds a QPointer, since the screen may
 * be destroyed meanwhile.
 */
#include "screens/people/person_list_screen.h"

#include "controls/page_column.h"
#include "controls/page_width.h"
#include "controls/search_field.h"
#include "controls/startup_trace.h"
#include "controls/tab_header.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_dialogs.h"
#include "controls/app_toast.h"
#include "controls/busy_indicator.h"
#include "controls/empty_state.h"
#include "controls/floating_button.h"
#include "controls/offline_banner.h"
#include "controls/page_stack.h"
#include "providers/person_provider.h"
#include "providers/relation_types_provider.h"
#include "screens/people/contacts_picker_screen.h"
#include "screens/people/person_detail_screen.h"
#include "screens/people/person_list_delegate.h"
#include "screens/people/person_list_model.h"
#include "screens/people/person_list_view.h"
#include "screens/people/person_profile_screen.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "utils/api_error.h"
#include "utils/relation_types.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

PersonListScreen::PersonListScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_provider(context.persons())
    , m_model(new PersonListModel(this))
{
    setObjectName(QStringLiteral("personListScreen"));
    QVBoxLayout *column = PageColumn::fill(this, Qt::white);
    PageWidth::apply(this, column, {.padded = false});

    auto *header = new TabHeader(QStringLiteral("人脉"), QStringLiteral("personListTitle"));
    m_networkButton = header->addButton(QStringLiteral("hub"), QStringLiteral("我的人脉网络"),
                                        QStringLiteral("personNetworkButton"), kTargetNetwork);
    m_importButton = header->addButton(QStringLiteral("download"), QStringLiteral("导入通讯录"),
                                       QStringLiteral("personImportButton"), kTargetImport);
    column->addWidget(header);
    // Without a network view to open, the button stays visible but disabled, and its tooltip says
    // why.
    if (!m_context.networkViews().openMindMap) {
        m_networkButton->setEnabled(false);
        m_networkButton->setToolTip(QStringLiteral("我的人脉网络（") + kNetworkViewPending
                                    + QStringLiteral("）"));
    }

    // Search field.
    auto *searchBox = new QWidget;
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 4, 16, 10);
    m_search = new SearchField(QStringLiteral("personSearchField"), QStringLiteral("搜索姓名、公司、电话..."));
    m_search->setAccessibleName(QStringLiteral("搜索联系人"));
    m_search->setMinimumHeight(42);
    searchRow->addWidget(m_search);
    column->addWidget(searchBox);

    // The retry is the same full reload as the first load. Visibility follows the provider's error
    // state in onProviderChanged.
    m_banner = new OfflineBanner([this] { startDetached(resetLoad(), "PersonListScreen: retry"); },
                                 PersonProvider::kOfflineNotice);
    m_banner->setVisible(false);
    column->addWidget(m_banner);

    // List area with the floating add button over it.
    auto *areaHost = new QWidget;
    auto *areaLayout = new QVBoxLayout(areaHost);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_area = new QStackedWidget;
    areaLayout->addWidget(m_area);

    m_busyPage = new CenteredBusyPage(nullptr, CenteredBusyPage::Background::Transparent);
    m_noMatch = new EmptyState(QStringLiteral("search_off"), QStringLiteral("未找到联系人"),
                               QStringLiteral("换个关键词试试"));
    m_noMatch->setObjectName(QStringLiteral("personNoMatch"));
    m_empty = new EmptyState(QStringLiteral("people"), QStringLiteral("暂无联系人"),
                             QStringLiteral("点击右下角 + 添加，或从通讯录导入"), QStringLiteral("添加联系人"),
                             [this] { startDetached(openEditor(std::nullopt), "PersonListScreen: add"); });
    m_empty->setObjectName(QStringLiteral("personEmpty"));
    m_view = new PersonListView(m_model);
    // The stack becomes the parent of the pages and so owns them. setContent picks a page by
    // pointer, so the order here has no influence on it.
    m_area->addWidget(m_busyPage);
    m_area->addWidget(m_noMatch);
    m_area->addWidget(m_empty);
    m_area->addWidget(m_view);
    column->addWidget(areaHost, 1);

    // The add button goes wherever it is dragged; its offsets count from
    // the disc's edge.
    m_addButton = new FloatingButton({.icon = QStringLiteral("add"), .color = QColor::fromRgba(Theme::kPrimary),
                                      .pressedColor = QColor::fromRgba(Theme::kPrimaryDark)},
                                     QStringLiteral("添加联系人"), areaHost,
                                     {.margin = -FloatingButton::kShadow, .bounded = false});
    m_addButton->setObjectName(QStringLiteral("personAddButton"));
    m_addButton->setOffset({16, 16});
    m_addButton->setProperty("onboardingTarget", kTargetAdd);

    connect(m_addButton, &FloatingButton::clicked, this,
            [this] { startDetached(openEditor(std::nullopt), "PersonListScreen: add"); });
    connect(m_networkButton, &QToolButton::clicked, this, &PersonListScreen::openMindMap);
    connect(m_importButton, &QToolButton::clicked, this,
            [this] { startDetached(importContacts(), "PersonListScreen: import"); });
    // personMapAt gives null for section rows and the extra row, which makes these three handlers
    // ignore them. The coroutines take the map by value, so they keep their own copy while a page
    // or dialog is open and the list changes underneath.
    connect(m_view, &SwipeListView::rowActivated, this, [this](int row) {
        if (const Json *map = personMapAt(row))
            startDetached(openProfile(*map), "PersonListScreen: profile");
    });
    connect(m_view, &SwipeListView::editRequested, this, [this](int row) {
        if (const Json *map = personMapAt(row))
            startDetached(openEditor(*map), "PersonListScreen: edit");
    });
    connect(m_view, &SwipeListView::deleteRequested, this, [this](int row) {
        if (const Json *map = personMapAt(row))
            startDetached(deletePerson(*map), "PersonListScreen: delete");
    });
    connect(m_view, &PersonListView::refreshRequested, this,
            [this] { startDetached(pullToRefresh(), "PersonListScreen: refresh"); });
    connect(m_view, &PersonListView::nearEnd, this, &PersonListScreen::loadMoreIfNeeded);
    connect(m_search, &QLineEdit::textChanged, this, &PersonListScreen::onSearchChanged);

    auto *refresh = new QAction(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("personRefreshAction"));
    refresh->setShortcut(Qt::Key_F5);
    // F5 works while the focus is on this screen or a widget inside it, not in the whole window.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QAction::triggered, this,
            [this] { startDetached(pullToRefresh(), "PersonListScreen: refresh"); });
    // The shortcut is active only once the action belongs to a widget, and that widget sets its
    // context.
    addAction(refresh);

    connect(&m_provider, &PersonProvider::changed, this, &PersonListScreen::onProviderChanged);
    // New relation types can change the order of the groups while the persons stay the same, a
    // case the comparison in onProviderChanged would not notice.
    connect(&m_context.relationTypes(), &RelationTypesProvider::changed, this, &PersonListScreen::regroup);
    // Brings the widgets to the provider's present state. It must stay last, as it uses the model,
    // view, banner, search field and pages made above.
    onProviderChanged();
}

PersonListScreen::~PersonListScreen() = default;

// Gives null for an unknown key. The returned button still belongs to the screen.
QWidget *PersonListScreen::guideTarget(const QString &key) const
{
    if (key == kTargetNetwork)
        return m_networkButton;
    if (key == kTargetImport)
        return m_importButton;
    if (key == kTargetAdd)
        return m_addButton;
    return nullptr;
}

void PersonListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again each time the tab is shown; the first load runs once.
    if (m_firstShown)
        return;
    m_firstShown = true;
    // After the first frame: the reset load, then the search text is watched.
    QTimer::singleShot(0, this, [this] {
        startDetached(resetLoad(), "PersonListScreen: first load");
        // Until this is set, onSearchChanged ignores changes of the text, so no search can start
        // ahead of the first load.
        m_watchingSearch = true;
    });
}

void PersonListScreen::setContent(Content content)
{
    m_content = content;
    switch (content) {
    case Content::Busy: m_area->setCurrentWidget(m_busyPage); break;
    case Content::NoMatch: m_area->setCurrentWidget(m_noMatch); break;
    case Content::Empty: m_area->setCurrentWidget(m_empty); break;
    case Content::List: m_area->setCurrentWidget(m_view); break;
    }
    // The busy page and the no-match page set no startup mark.
    if (content == Content::List || content == Content::Empty)
        StartupTrace::markAfterPaint(this, "people-data");
}

// Rebuilds the groups without comparing anything, since the list itself may be unchanged.
void PersonListScreen::regroup()
{
    m_model->setPersons(m_provider.persons(), m_provider.hasMore(), m_context.relationTypes().types());
}

// The busy page appears only when a load has nothing to show yet, so a reload leaves the present
// list visible. An empty list means no match if the trimmed search text is not empty; with just
// spaces in the field the plain empty page is shown.
void PersonListScreen::onProviderChanged()
{
    // QList shares its buffer between copies. While the model holds a copy, a change made by the
    // provider has to detach to a new buffer, so the same address and size mean the same content
    // and no pass over the persons is needed.
    const QList<Person> persons = m_provider.persons();
    const bool hasMore = m_provider.hasMore();
    // Regroup only when the list really changed: the provider notifies for
    // every flag change too. (A change of the relation types regroups
    // through regroup().)
    if (persons.constData() != m_shownData || persons.size() != m_shownSize) {
        m_shownData = persons.constData();
        m_shownSize = persons.size();
        m_shownHasMore = hasMore;
        m_model->setPersons(persons, hasMore, m_context.relationTypes().types());
    } else if (hasMore != m_shownHasMore) {
        // Adds or removes one row instead of resetting the model, which would make the view drop
        // its current row and selection.
        m_shownHasMore = hasMore;
        m_model->setHasMore(hasMore);
    }
    m_view->setLoadingMore(m_provider.isLoading() || m_provider.isLoadingMore());
    m_banner->setVisible(m_provider.hasError());

    if (m_provider.isLoading() && persons.isEmpty())
        setContent(Content::Busy);
    else if (persons.isEmpty() && !m_search->text().trimmed().isEmpty())
        setContent(Content::NoMatch);
    else if (persons.isEmpty())
        setContent(Content::Empty);
    else
        setContent(Content::List);
}

// The pointer leads into the model's list and holds only until the next setPersons, so callers
// copy the map at once.
const Json *PersonListScreen::personMapAt(int row) const
{
    const Person *p = m_model->personAt(row);
    return p ? &p->map() : nullptr;
}

// Ends without a load when nobody is logged in. Nothing after the wait touches the screen, so no
// QPointer is needed here.
QCoro::Task<void> PersonListScreen::resetLoad()
{
    const AppContext::Account account = m_context.account();
    if (!account.loggedIn())
        co_return;
    co_await m_provider.loadPersons(account.userId, true);
}

void PersonListScreen::onSearchChanged(const QString &text)
{
    if (!m_watchingSearch)
        return;
    const AppContext::Account account = m_context.account();
    if (!account.loggedIn())
        return;
    startDetached(m_provider.searchPersons(text), "PersonListScreen: search");
}

// Reloads from the service's provider when logged in and from the cache otherwise, and drops the
// search in both cases.
QCoro::Task<void> PersonListScreen::pullToRefresh()
{
    QPointer<PersonListScreen> self(this);
    const AppContext::Account account = m_context.account();
    PersonProvider &provider = m_provider;
    // A QCoro task starts running when it is created, so the load is already under way while the
    // search is reset below; the later co_await just waits for its end.
    QCoro::Task<void> load = account.loggedIn() ? provider.loadPersons(account.userId, true)
                                                : provider.refreshFromCache(account.userId);
    // The field is emptied and the search reset with an empty text.
    {
        // Clearing would otherwise send textChanged and start a search through onSearchChanged, on
        // top of the explicit reset that follows.
        const QSignalBlocker block(m_search);
        m_search->clear();
    }
    startDetached(provider.searchPersons(QString()), "PersonListScreen: search reset");
    co_await std::move(load);
    // The choice of page depends on the search text, which was emptied without a signal, so it is
    // worked out again here.
    if (self)
        onProviderChanged();
}

// nearEnd can arrive while a load is still running; the checks keep a second one from starting on
// top of it.
void PersonListScreen::loadMoreIfNeeded()
{
    const AppContext::Account account = m_context.account();
    if (!account.loggedIn() || !m_provider.hasMore() || m_provider.isLoading() || m_provider.isLoadingMore())
        return;
    startDetached(m_provider.loadMore(account.userId), "PersonListScreen: more");
}

// Without a person the editor gets nullopt, which is how both add buttons call it. The coroutine
// waits until the editor page is closed and then reloads, whether or not something was saved.
QCoro::Task<void> PersonListScreen::openEditor(std::optional<Json> person)
{
    QPointer<PersonListScreen> self(this);
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    auto *editor = new PersonDetailScreen(m_context, std::move(person));
    QCoro::Task<void> shown = stack->pushAndWait(editor, QStringLiteral("/person/edit"));
    co_await std::move(shown);
    // The screen may have been destroyed while the editor was open, and resetLoad uses its
    // members.
    if (!self)
        co_return;
    co_await resetLoad();
}

// Unlike openEditor it starts no reload when the page closes, and so needs no QPointer after the
// wait.
QCoro::Task<void> PersonListScreen::openProfile(Json person)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    auto *profile = new PersonProfileScreen(m_context, person);
    QCoro::Task<void> shown = stack->pushAndWait(profile, QStringLiteral("/person/profile"));
    co_await std::move(shown);
}

// Asks first and needs a login token even to ask. The name is used in the question, the id for the
// deletion.
QCoro::Task<void> PersonListScreen::deletePerson(Json person)
{
    QPointer<PersonListScreen> self(this);
    const AppContext::Account account = m_context.account();
    if (!account.token)
        co_return;
    // A missing key is passed to jStr as a null value.
    const QString name = jStr(person.contains("name") ? person["name"] : Json());
    const QString id = jStr(person.contains("id") ? person["id"] : Json());
    QCoro::Task<bool> asking = showConfirm(this, QStringLiteral("确定删除「") + name + QStringLiteral("」吗？"),
                                           QStringLiteral("删除联系人"));
    const bool confirmed = co_await std::move(asking);
    // Declining and losing the screen during the dialog both end here, before anything is deleted.
    if (!confirmed || !self)
        co_return;
    co_await m_provider.deletePerson(id);
}

void PersonListScreen::openMindMap()
{
    if (m_provider.persons().isEmpty()) {
        showAppToast(this, QStringLiteral("暂无联系人"));
        return;
    }
    // Does nothing without a view to open; the constructor disables the button in that case.
    if (const auto &open = m_context.networkViews().openMindMap)
        open(this);
}

// Counts from a reply that may have another shape: {"imported": 3, "skipped_duplicates": "2"}
// gives 3 and 0, as the second is not a number, and a reply that is no object gives 0 and 0.
std::pair<int, int> PersonListScreen::importCounts(const Json &reply)
{
    const auto count = [&reply](const char *key) {
        if (!reply.is_object() || !reply.contains(key) || !reply[key].is_number())
            return 0;
        return int(reply[key].get<double>());
    };
    return {count("imported"), count("skipped_duplicates")};
}

QString PersonListScreen::importMessage(int imported, int skipped)
{
    return QStringLiteral("导入成功 %1 人，跳过重复 %2 人").arg(imported).arg(skipped);
}

// Lets the user pick contacts, sends them to the service, reports both counts and reloads the
// list. Each wait is followed by a check of self before the screen is used again.
QCoro::Task<void> PersonListScreen::importContacts()
{
    QPointer<PersonListScreen> self(this);
    const AppContext::Account account = m_context.account();
    if (!account.token)
        co_return;
    // The handler just stores the exception; the message is shown after the try block. This covers
    // every step inside, the final reload included.
    std::exception_ptr failure;
    try {
        // The names of the persons loaded so far, without empty ones, for the picker.
        QSet<QString> names;
        for (const Person &p : m_provider.persons()) {
            const QString name = p.name();
            if (!name.isEmpty())
                names.insert(name);
        }
        QCoro::Task<ContactsPickerScreen::Result> picking = ContactsPickerScreen::pick(this, names);
        const std::optional<std::vector<Json>> chosen = co_await std::move(picking);
        // A cancelled picker and an empty choice both end without a message or a request.
        if (!self || !chosen || chosen->empty())
            co_return;
        PersonService &service = m_context.personService();
        QCoro::Task<Json> importing = service.importPersons(*chosen);
        const Json reply = co_await std::move(importing);
        if (!self)
            co_return;
        const auto [imported, skipped] = importCounts(reply);
        // The provider is told only about real additions. The message below also appears when all
        // were duplicates, for example with 0 imported and 4 skipped.
        if (imported > 0)
            m_provider.markPersonsImported();
        showAppToast(this, importMessage(imported, skipped), {.success = true});
        co_await resetLoad();
    } catch (...) {
        failure = std::current_exception();
    }
    // The message needs the screen as its parent, so a failure after the screen is gone stays
    // silent.
    if (failure && self)
        showAppToast(this, QStringLiteral("导入失败: ") + AppError::from(failure), {.error = true});
}
