/*
 * Shows the signed-in user's persons as one list of painted rows, with loading, empty and error
 * pages beside it in a stacked widget. The first show event queues load(), which fetches the
 * persons, has NetworkMapLogic group them and gives the groups to the model; setView() then picks
 * the page. Clicks and Return keys go from the list through activate(), which dials or opens the
 * person's editor. load() is suspended while it waits, so it must check on resuming that the
 * screen still exists and that no newer load has begun.
 */
#include "screens/network/my_network_mind_map_screen.h"

#include "context/app_context.h"
#include "controls/busy_indicator.h"
#include "controls/empty_state.h"
#include "controls/page_column.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "controls/phone_dialer.h"
#include "screens/network/network_map_delegate.h"
#include "screens/network/network_map_logic.h"
#include "screens/network/network_map_model.h"
#include "screens/network/network_persons.h"
#include "screens/people/person_detail_screen.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "utils/api_error.h"

#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// The list of the map: a click on a person row opens it, on its call
// button dials; Return opens the current row, Ctrl+Return dials it.
class MapListView : public QListView {
public:
    // Empty until the screen's constructor sets it, so both handlers test it before calling.
    std::function<void(int row, bool call)> activated;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QListView::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton || !activated)
            return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid())
            return;
        // paint() in the delegate derives the same two flags from the same roles. They must agree,
        // or the area that answers a click would no longer match the button drawn there.
        const bool hasSecond = !index.data(NetworkMapModel::SecondLineRole).toString().isEmpty();
        const bool hasPhone = !index.data(NetworkMapModel::PhoneRole).toString().isEmpty();
        const auto layout = NetworkMapDelegate::personLayout(visualRect(index), hasSecond, hasPhone);
        // Cards are centred, so a wide row has bare margins where a click does nothing. Without a
        // phone, layout.call is a null rectangle that contains no point, and the click opens the
        // person instead.
        if (!layout.card.contains(event->position().toPoint()))
            return;
        activated(index.row(), layout.call.contains(event->position().toPoint()));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()
            && activated) {
            // The key is used up here and not passed on, so the base list does not act on it as
            // well.
            activated(currentIndex().row(), event->modifiers().testFlag(Qt::ControlModifier));
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

MyNetworkMindMapScreen::MyNetworkMindMapScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_model(new NetworkMapModel(this))
{
    setObjectName(QStringLiteral("myNetworkMindMapScreen"));
    QVBoxLayout *column = PageColumn::fill(this);
    column->addWidget(new PageTitleBar(QStringLiteral("我的人脉网络")));
    m_body = new QStackedWidget;
    m_busy = new QWidget;
    (new QVBoxLayout(m_busy))->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
    m_errorPage = new QWidget;
    new QVBoxLayout(m_errorPage);
    m_empty = new EmptyState(QStringLiteral("people"), QStringLiteral("暂无人脉数据"));
    m_empty->setObjectName(QStringLiteral("mapEmpty"));
    auto *list = new MapListView;
    m_list = list;
    m_list->setObjectName(QStringLiteral("networkMapList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new NetworkMapDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list->activated = [this](int row, bool call) { activate(row, call); };
    m_body->addWidget(m_busy);
    m_body->addWidget(m_errorPage);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    setView(View::Loading);
}

MyNetworkMindMapScreen::~MyNetworkMindMapScreen() = default;

void MyNetworkMindMapScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The flag keeps later show events from loading again. Queuing starts the load from the event
    // loop once this handler has returned, and with `this` as context the call is dropped if the
    // screen is destroyed first.
    QMetaObject::invokeMethod(this, [this] { startDetached(load(), "network map: load"); }, Qt::QueuedConnection);
}

void MyNetworkMindMapScreen::setView(View view)
{
    m_view = view;
    switch (view) {
    case View::Loading: m_body->setCurrentWidget(m_busy); break;
    case View::Empty: m_body->setCurrentWidget(m_empty); break;
    case View::Map: m_body->setCurrentWidget(m_list); break;
    case View::Error: {
        // The page is built anew for each error, because the message is handed to EmptyState on
        // construction. The old layout has to go first, since a QWidget does not accept a second
        // layout while it still has one.
        delete m_errorPage->layout();
        for (QWidget *child : m_errorPage->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete child;
        auto *box = new QVBoxLayout(m_errorPage);
        auto *state = new EmptyState(QStringLiteral("error_outline"), m_error, {}, QStringLiteral("重试"),
                                     [this] { startDetached(load(), "network map: retry"); });
        state->setObjectName(QStringLiteral("mapError"));
        box->addWidget(state);
        m_body->setCurrentWidget(m_errorPage);
        break;
    }
    }
}

QCoro::Task<void> MyNetworkMindMapScreen::load()
{
    QPointer<MyNetworkMindMapScreen> self(this);
    // Numbers this run. If a second load starts while the first waits, the first holds 1 and the
    // counter 2, so the first drops its result and leaves without emitting loadFinished(). The
    // step comes before the token check, so a run that ends there outdates earlier ones too.
    const std::uint64_t mine = ++m_generation;
    const AppContext::Account account = m_context.account();
    if (!account.token) {
        m_error = QStringLiteral("未登录");
        setView(View::Error);
        emit loadFinished();
        co_return;
    }
    m_error.clear();
    setView(View::Loading);
    try {
        QCoro::Task<QList<Person>> loading = NetworkPersons::loadAll(m_context.personService(), account.userId);
        const QList<Person> persons = co_await std::move(loading);
        // `self` has to be tested first: m_generation is a member, and reading it after the screen
        // is gone would touch freed memory.
        if (!self || mine != m_generation)
            co_return;
        // The groups must be set before the view is chosen from them. Each person lands in some
        // group, so the empty page means there were no persons.
        m_model->setGroups(NetworkMapLogic::group(persons));
        setView(m_model->groups().isEmpty() ? View::Empty : View::Map);
    } catch (const std::exception &error) {
        // A failed wait can also resume after the screen is gone or a newer load has begun, so the
        // same test comes before any member is touched.
        if (!self || mine != m_generation)
            co_return;
        m_error = QStringLiteral("加载失败: ") + AppError::from(error);
        setView(View::Error);
    }
    emit loadFinished();
}

void MyNetworkMindMapScreen::activate(int row, bool call)
{
    // `row` counts all rows of the model, and the list reports clicks on rows of other kinds as
    // well. Those for which personAt() gives no person are dropped here.
    const Person *person = m_model->personAt(row);
    if (!person)
        return;
    if (call) {
        // Ctrl+Return arrives here for persons without a phone too; it then does nothing rather
        // than opening the editor.
        if (!person->phone().isEmpty())
            startDetached(PhoneDialer::dial(this, person->phone()), "network map: dial");
        return;
    }
    startDetached(openPerson(person->map()), "network map: open");
}

// Takes the person by value so that the coroutine owns its copy. The caller's pointer leads into
// the model, whose groups a reload may replace while the editor is open.
QCoro::Task<void> MyNetworkMindMapScreen::openPerson(Json person)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    auto *editor = new PersonDetailScreen(m_context, std::move(person));
    QCoro::Task<void> shown = stack->pushAndWait(editor, QStringLiteral("/person/edit"));
    // No member is used after this wait. Code added below it must first check that the screen
    // still exists, as load() does.
    co_await std::move(shown);
}
