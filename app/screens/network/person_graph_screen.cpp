/*
 * Shows the relation network around one person, with a legend and buttons for type filter, depth
 * and refresh. load() is the central path: it fetches the network and the centre person, builds
 * the graph, computes the node positions in the background and hands both to the canvas. The first
 * show, a refresh, a new depth or filter and a return from editing the centre person start it
 * again. A newer load replaces an older one by generation number and cancel flag. The coroutines
 * hold a QPointer, because the screen can be destroyed while they wait.
 */
#include "screens/network/person_graph_screen.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_toast.h"
#include "controls/busy_indicator.h"
#include "controls/empty_state.h"
#include "controls/flow_layout.h"
#include "controls/material_icon.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "providers/auth_provider.h"
#include "screens/network/graph_canvas.h"
#include "screens/network/graph_dialogs.h"
#include "screens/network/graph_layout.h"
#include "screens/people/person_detail_screen.h"
#include "services/background_pool.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "utils/api_error.h"
#include "utils/relation_meta.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One legend entry: a dot in the type's colour and its label.
QWidget *legendEntry(const QString &value)
{
    auto *entry = new QWidget;
    entry->setObjectName(QStringLiteral("legend_") + value);
    auto *h = new QHBoxLayout(entry);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto *dot = new QLabel;
    // The pixmap has 20 by 20 pixels at ratio 2, so it is drawn in units of 10 by 10: the dot is 8
    // wide with a margin of 1 on each side, and stays sharp on dense displays.
    QPixmap pixmap(QSize(10, 10) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixmap is handed to the label.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(GraphModel::edgeColor(value));
        p.drawEllipse(QRectF(1, 1, 8, 8));
    }
    dot->setPixmap(pixmap);
    h->addWidget(dot);
    auto *text = new QLabel(relationEdgeLabel(value));
    // Plain text keeps a label that contains markup characters from being rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(text, Theme::TextRole::Secondary);
    h->addWidget(text);
    return entry;
}

} // namespace

PersonGraphScreen::PersonGraphScreen(AppContext &context, QString centreId, QString centreName, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_centreId(std::move(centreId))
    , m_centreName(std::move(centreName))
{
    setObjectName(QStringLiteral("personGraphScreen"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new PageTitleBar(title());
    QToolButton *filter = PageTitleBar::iconButton(QStringLiteral("filter_list"), QStringLiteral("关系类型筛选"),
                                                   QStringLiteral("graphFilterButton"));
    m_depthButton = new QToolButton;
    m_depthButton->setObjectName(QStringLiteral("graphDepthButton"));
    m_depthButton->setToolTip(QStringLiteral("调整图谱深度"));
    m_depthButton->setAccessibleName(QStringLiteral("调整图谱深度"));
    m_depthButton->setAutoRaise(true);
    m_depthButton->setCursor(Qt::PointingHandCursor);
    m_depthButton->setFont(Theme::font(Theme::kFontBody, QFont::DemiBold));
    m_depthButton->setText(QString::number(m_depth) + QStringLiteral("度"));
    m_depthButton->setMinimumSize(40, 36);
    QToolButton *refresh = PageTitleBar::iconButton(QStringLiteral("refresh"), QStringLiteral("刷新图谱"),
                                                    QStringLiteral("graphRefreshButton"));
    m_bar->addAction(filter);
    m_bar->addAction(m_depthButton);
    m_bar->addAction(refresh);
    connect(filter, &QToolButton::clicked, this, [this] { startDetached(chooseFilter(), "graph: filter"); });
    connect(m_depthButton, &QToolButton::clicked, this, [this] { startDetached(chooseDepth(), "graph: depth"); });
    connect(refresh, &QToolButton::clicked, this, &PersonGraphScreen::reload);
    column->addWidget(m_bar);

    m_legendBox = new QWidget;
    m_legendBox->setObjectName(QStringLiteral("graphLegend"));
    auto *legendRow = new QHBoxLayout(m_legendBox);
    legendRow->setContentsMargins(16, 6, 16, 8);
    legendRow->setSpacing(6);
    auto *caption = new QLabel(QStringLiteral("关系类型: "));
    caption->setFont(Theme::font(Theme::kFontSmall, QFont::DemiBold));
    Theme::setTextRole(caption, Theme::TextRole::Secondary);
    legendRow->addWidget(caption, 0, Qt::AlignTop);
    auto *entries = new QWidget;
    m_legendFlow = new FlowLayout(entries, 12, 4);
    legendRow->addWidget(entries, 1);
    column->addWidget(m_legendBox);

    m_body = new QStackedWidget;
    m_busy = new QWidget;
    auto *busyBox = new QVBoxLayout(m_busy);
    busyBox->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
    m_errorPage = new QWidget;
    new QVBoxLayout(m_errorPage);
    m_noRelation = new EmptyState(QStringLiteral("link_off"), QStringLiteral("还没有设置与 TA 的关系"),
                                  QStringLiteral("设置关系类型后即可在图中展示"), QStringLiteral("修改关系"),
                                  [this] { startDetached(editCentre(), "graph: edit centre"); });
    m_noRelation->setObjectName(QStringLiteral("graphNoRelation"));
    m_canvas = new GraphCanvas;
    connect(m_canvas, &GraphCanvas::nodeActivated, this,
            [this](int index) { startDetached(openNodeCard(index), "graph: node card"); });
    m_body->addWidget(m_busy);
    m_body->addWidget(m_errorPage);
    m_body->addWidget(m_noRelation);
    m_body->addWidget(m_canvas);
    column->addWidget(m_body, 1);
    // These two calls come last because they need the legend's flow layout and the pages of the
    // stacked widget.
    rebuildLegend();
    setView(View::Loading);
}

PersonGraphScreen::~PersonGraphScreen()
{
    // A layout may still be running in the background. It shares ownership of the flag, so it can
    // read the flag after the screen is gone.
    if (m_cancel)
        m_cancel->store(true);
}

QString PersonGraphScreen::title() const
{
    return m_centreName + QStringLiteral(" · 人脉图谱");
}

void PersonGraphScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show starts a load; showing the screen again, as after a page above it
    // closes, keeps the graph.
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
}

void PersonGraphScreen::reload()
{
    startDetached(load(), "graph: load");
}

void PersonGraphScreen::setView(View view)
{
    m_view = view;
    switch (view) {
    case View::Loading: m_body->setCurrentWidget(m_busy); break;
    case View::Error: {
        // The error view is built for its text.
        delete m_errorPage->layout();
        // Deleting a layout leaves its widgets alive, so the old error view is removed separately.
        // The layout had to go first, since a widget that has one does not accept another.
        for (QWidget *child : m_errorPage->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete child;
        auto *box = new QVBoxLayout(m_errorPage);
        auto *state = new EmptyState(QStringLiteral("hub"), m_error, {}, QStringLiteral("重试"), [this] { reload(); });
        state->setObjectName(QStringLiteral("graphError"));
        box->addWidget(state);
        m_body->setCurrentWidget(m_errorPage);
        break;
    }
    case View::NoRelation: m_body->setCurrentWidget(m_noRelation); break;
    case View::Graph: m_body->setCurrentWidget(m_canvas); break;
    }
}

void PersonGraphScreen::rebuildLegend()
{
    // takeAt() hands over the item but not the widget inside it, so both are deleted.
    while (QLayoutItem *item = m_legendFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The entries depend on the extra types of the last built graph and on the filter, so this
    // runs again whenever either changes.
    m_legend = GraphModel::legendEntries(m_extraTypes, m_filter);
    for (const QString &value : m_legend)
        m_legendFlow->addWidget(legendEntry(value));
}

QCoro::Task<void> PersonGraphScreen::load()
{
    QPointer<PersonGraphScreen> self(this);
    // Marks this run. If load 1 is still waiting when load 2 starts, m_generation becomes 2, load
    // 1 compares it with its own 1 and stops without touching the view.
    const std::uint64_t mine = ++m_generation;
    if (m_cancel)
        m_cancel->store(true);
    // Each load gets a flag of its own. Resetting a shared one to false would let the cancelled
    // layout carry on.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    // The order matters: m_generation belongs to the screen and may be read only while self is not
    // null. This has to be asked again after each wait.
    const auto current = [&] { return self && m_generation == mine; };

    // This test comes after the generation step, so an earlier load still waiting cannot replace
    // the login message later.
    if (!m_context.account().token) {
        m_error = QStringLiteral("未登录");
        setView(View::Error);
        emit loadFinished();
        co_return;
    }
    m_error.clear();
    setView(View::Loading);
    try {
        PersonService &service = m_context.personService();
        QCoro::Task<std::optional<Json>> asking = service.getPersonNetwork(m_centreId, m_depth);
        const std::optional<Json> reply = co_await std::move(asking);
        // A replaced load still reports its end, so loadFinished() can arrive more often than the
        // view changes. If the screen itself is gone, not even the signal may be emitted.
        if (!current()) {
            if (self)
                emit loadFinished();
            co_return;
        }
        if (!reply) {
            m_error = QStringLiteral("加载失败");
            setView(View::Error);
            emit loadFinished();
            co_return;
        }
        QString myType;
        try {
            QCoro::Task<std::optional<Json>> reading = service.getPerson(m_centreId);
            const std::optional<Json> person = co_await std::move(reading);
            if (person && person->is_object() && person->contains("my_relation_type"))
                myType = jStr((*person)["my_relation_type"]);
        } catch (const std::exception &) {
            // Without the centre person only the user's edge type is missing.
        }
        // The second request was another wait, and its errors were swallowed, so the screen may
        // have been destroyed or reloaded here too.
        if (!current()) {
            if (self)
                emit loadFinished();
            co_return;
        }
        const bool hasRelations = GraphModel::hasRelations(*reply, myType);
        const GraphModel::Me me = GraphModel::meFromUser(m_context.auth().user());
        GraphModel::Me who = me;
        // The id "me" gives way to the account's user id when there is one; otherwise it stays.
        if (who.id == QLatin1String("me") && !m_context.account().userId.isEmpty())
            who.id = m_context.account().userId;
        GraphModel::Graph graph = GraphModel::build(*reply, who, m_centreId, m_centreName, myType, m_filter);
        // The extra types must be taken before the graph is moved into the shared pointer below.
        m_extraTypes = graph.extraTypes;
        rebuildLegend();

        // A screen that has no size yet is laid out as if it were 800 by 600.
        const QSizeF window = size().isEmpty() ? QSizeF(800, 600) : QSizeF(size());
        const QSizeF box = GraphLayout::layoutBox(GraphLayout::canvasSize(window), int(graph.nodes.size()));
        GraphLayout::Options options;
        // A set m_seed is used for each load; without it, each load draws a new random number.
        options.seed = m_seed ? *m_seed : QRandomGenerator::global()->generate();
        options.cancel = cancel.get();
        auto shared = std::make_shared<const GraphModel::Graph>(std::move(graph));
        // The work touches nothing of the screen. It owns a share of the constant graph, and it
        // captures the flag's shared pointer as well because options.cancel is only a raw pointer
        // to it.
        auto work = [shared, box, options, cancel] { return GraphLayout::layout(*shared, box, options); };
        QFuture<std::vector<QPointF>> laying = runInBackground(work);
        std::vector<QPointF> positions = co_await laying;
        // Positions from a cancelled run are dropped, not drawn.
        if (!current() || cancel->load()) {
            if (self)
                emit loadFinished();
            co_return;
        }
        // The shared graph is constant, so the canvas receives its own copy, while the positions
        // are moved.
        m_canvas->setGraph(GraphModel::Graph(*shared), std::move(positions), box);
        // The canvas is filled in both cases; without relations, the page that offers to set one
        // is shown in front of it.
        setView(hasRelations ? View::Graph : View::NoRelation);
    } catch (const std::exception &error) {
        // An error from a replaced load must not cover the view of the newer one.
        if (!current()) {
            if (self)
                emit loadFinished();
            co_return;
        }
        m_error = QStringLiteral("加载图谱失败: ") + AppError::from(error);
        setView(View::Error);
    }
    emit loadFinished();
}

void PersonGraphScreen::setDepth(int depth)
{
    // Clamping comes before the comparison: at depth 4, a request for 9 becomes 4 and causes no
    // reload.
    depth = std::clamp(depth, 1, 4);
    if (depth == m_depth)
        return;
    m_depth = depth;
    m_depthButton->setText(QString::number(m_depth) + QStringLiteral("度"));
    reload();
}

void PersonGraphScreen::setFilter(GraphModel::TypeFilter filter)
{
    m_filter = std::move(filter);
    // The legend follows the new filter at once, still with the extra types of the last graph;
    // load() rebuilds it when the new graph is ready.
    rebuildLegend();
    reload();
}

QCoro::Task<void> PersonGraphScreen::chooseDepth()
{
    QPointer<PersonGraphScreen> self(this);
    QCoro::Task<std::optional<int>> picking = GraphDialogs::pickDepth(this, m_depth);
    const std::optional<int> depth = co_await std::move(picking);
    // An empty result leaves the depth as it is. The same pattern serves the filter dialog.
    if (self && depth)
        setDepth(*depth);
}

QCoro::Task<void> PersonGraphScreen::chooseFilter()
{
    QPointer<PersonGraphScreen> self(this);
    QCoro::Task<std::optional<GraphModel::TypeFilter>> picking =
        GraphDialogs::pickTypeFilter(this, GraphModel::filterChoices(m_extraTypes), m_filter);
    const std::optional<GraphModel::TypeFilter> filter = co_await std::move(picking);
    if (self && filter)
        setFilter(*filter);
}

QCoro::Task<void> PersonGraphScreen::openNodeCard(int index)
{
    const GraphModel::Graph &graph = m_canvas->graph();
    if (index < 0 || index >= int(graph.nodes.size()))
        co_return;
    QPointer<PersonGraphScreen> self(this);
    // The node is copied because a reload during the wait can replace the canvas's graph, which
    // would leave a reference into it dangling.
    const GraphModel::Node node = graph.nodes[std::size_t(index)];
    QCoro::Task<bool> showing = GraphDialogs::showNodeCard(this, node);
    const bool details = co_await std::move(showing);
    if (!self || !details)
        co_return;
    co_await openEditor(node.id);
}

QCoro::Task<void> PersonGraphScreen::editCentre()
{
    QPointer<PersonGraphScreen> self(this);
    QCoro::Task<bool> editing = openEditor(m_centreId);
    const bool opened = co_await std::move(editing);
    // A false result means that no editor was shown, so there is nothing new to load.
    if (self && opened)
        reload();
}

// Returns true only after an editor was pushed and its wait ended. The id is taken by value so
// that the coroutine owns it across its waits.
QCoro::Task<bool> PersonGraphScreen::openEditor(QString id)
{
    QPointer<PersonGraphScreen> self(this);
    std::optional<Json> person;
    try {
        QCoro::Task<std::optional<Json>> reading = m_context.personService().getPerson(id);
        person = co_await std::move(reading);
    } catch (const std::exception &) {
        // A failed request is treated like a missing record and ends in the same message below.
        person.reset();
    }
    if (!self)
        co_return false;
    // Only the record itself: an error body or a partial map would become a
    // new person or blank the fields on save.
    if (!person || !person->is_object() || !person->contains("id") || jStr((*person)["id"]) != id) {
        showAppToast(this, QStringLiteral("无法读取该联系人，请稍后重试"), {.error = true});
        co_return false;
    }
    // Looked up after the wait, so it reflects where the screen is now; without a stack there is
    // nowhere to show the editor.
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return false;
    auto *editor = new PersonDetailScreen(m_context, std::move(person));
    QCoro::Task<void> shown = stack->pushAndWait(editor, QStringLiteral("/person/edit"));
    co_await std::move(shown);
    // The screen may be gone after this wait, so nothing of it is used here and the callers check
    // their own pointer.
    co_return true;
}
