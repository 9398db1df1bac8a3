/*
 * Runs the search for a chain of relations between two persons and shows its outcome. The first
 * show queues a load of the user's persons, which feed the target chooser; a choice there starts
 * findPath, which asks the service and ends in setView. The outcome lives in m_path and m_error,
 * and setView builds a fresh page from them, so both must be up to date before it runs. The
 * waiting is done in coroutines: those that use the screen after a wait first check that it still
 * exists, and findPath also checks that no newer search has begun.
 */
#include "screens/network/person_path_screen.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/busy_indicator.h"
#include "controls/empty_state.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "screens/network/network_persons.h"
#include "screens/network/path_logic.h"
#include "screens/network/path_target_chooser.h"
#include "screens/people/person_detail_screen.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "utils/api_error.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Makes a label without a parent; the layout it is added to gives it one. Plain text format
// matters because names and relation texts come from data: markup in them is shown as typed
// instead of being rendered. Mouse events pass through the label, so a click on a name inside a
// StepRow reaches the row.
QLabel *plain(const QString &text, int size, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(size, weight));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Draws a filled circle with centred text, used as a step's avatar. The size is in logical pixels:
// 40 at a device pixel ratio of 2 gives an 80 x 80 pixmap that still measures 40 in a layout. The
// font follows the size, so 40 gives 40 * 2 / 5 = 16.
QPixmap disc(int size, const QColor &fill, const QColor &ink, const QString &text, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    // Has to be set before the painter opens, so that the drawing below can use logical
    // coordinates.
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content; without this fill the corners around the circle could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setPen(ink);
    p.setFont(Theme::font(size * 2 / 5, QFont::Bold));
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, text);
    return pixmap;
}

// A row that acts on a click, Return or Space, with the focus ring.
class StepRow : public QFrame {
public:
    // The action may be empty: both event handlers test it before the call, and the row then does
    // nothing.
    explicit StepRow(std::function<void()> action) : m_action(std::move(action))
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // A plain child widget does not fill its background by itself, so the Window colour set
        // below would have no effect without this.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(Theme::kSurface));
        setPalette(pal);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the row and released outside it does not count as a click,
        // which lets the user back out.
        if (rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            && m_action) {
            m_action();
            return;
        }
        // Other keys go to the base class, so they can travel on to the parents, for example to
        // scroll the list.
        QFrame::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        if (hasFocus()) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The ring is drawn 2 pixels inside the row, since painting beyond the widget's own
            // rectangle would be cut off.
            FocusRing::paint(p, QRectF(rect()).adjusted(2, 2, -2, -2), 10);
        }
    }

private:
    std::function<void()> m_action;
};

} // namespace

// Builds the frame that stays for the life of the screen, the title bar and the stack. The pages
// inside the stack are replaced by setView, so m_body must exist before the first call, and
// m_startName must be set because the start page shows it.
PersonPathScreen::PersonPathScreen(AppContext &context, QString startId, QString startName, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_startId(std::move(startId))
    , m_startName(std::move(startName))
{
    setObjectName(QStringLiteral("personPathScreen"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new PageTitleBar(QStringLiteral("认识链路"));
    QToolButton *choose = PageTitleBar::iconButton(QStringLiteral("person_add"), QStringLiteral("选择目标联系人"),
                                                   QStringLiteral("pathChooseButton"));
    connect(choose, &QToolButton::clicked, this, [this] { startDetached(chooseTarget(), "path: choose"); });
    bar->addAction(choose);
    column->addWidget(bar);
    m_body = new QStackedWidget;
    column->addWidget(m_body, 1);
    setView(View::Start);
}

PersonPathScreen::~PersonPathScreen() = default;

// Showing can happen many times, for instance when the screen is uncovered again; m_started limits
// the automatic load to the first one. The queued call returns to the event loop before the load
// starts, and Qt drops it if the screen is destroyed first.
void PersonPathScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QMetaObject::invokeMethod(
        this, [this] { startDetached(loadCandidates(), "path: persons"); }, Qt::QueuedConnection);
}

// Fills m_persons for the chooser. Without a token no request is made and the list stays as it
// was, yet the loaded flag is set and the signal sent, so a listener is not left waiting.
QCoro::Task<void> PersonPathScreen::loadCandidates()
{
    // The screen can be destroyed while the request is running. The pointer then turns null, and
    // no member may be used after the wait until it has been checked.
    QPointer<PersonPathScreen> self(this);
    const AppContext::Account account = m_context.account();
    if (account.token) {
        QCoro::Task<QList<Person>> loading = NetworkPersons::loadAll(m_context.personService(), account.userId);
        QList<Person> persons = co_await std::move(loading);
        if (!self)
            co_return;
        m_persons = std::move(persons);
    }
    m_personsLoaded = true;
    emit candidatesLoaded();
}

// Worked out again from m_persons on each call, so a finished load is reflected without a second
// list to keep in step.
QList<Person> PersonPathScreen::candidates() const
{
    return PathLogic::candidates(m_persons, m_startId);
}

// Shared by the title bar button, the start page and the error page. Closing the chooser without a
// choice ends here and leaves the current page as it is.
QCoro::Task<void> PersonPathScreen::chooseTarget()
{
    QPointer<PersonPathScreen> self(this);
    QCoro::Task<std::optional<QString>> picking = PathTargetChooser::pick(this, candidates());
    const std::optional<QString> target = co_await std::move(picking);
    if (!self || !target)
        co_return;
    co_await findPath(*target);
}

// Asks the service for the chain to the target and shows the outcome. Without a token it returns
// before touching any state: the page stays and searchFinished is not sent. The id is taken by
// value because the coroutine still needs it after the caller's string may be gone.
QCoro::Task<void> PersonPathScreen::findPath(QString targetId)
{
    QPointer<PersonPathScreen> self(this);
    if (!m_context.account().token)
        co_return;
    // Each search takes the next number. If search 1 is still waiting when search 2 starts,
    // m_search is 2, so the reply to 1 finds mine at 1 and is dropped without changing the page or
    // sending searchFinished.
    const std::uint64_t mine = ++m_search;
    m_error.clear();
    m_targetId = targetId;
    setView(View::Loading);
    try {
        QCoro::Task<std::optional<Json>> asking = m_context.personService().getPersonPath(m_startId, targetId);
        const std::optional<Json> reply = co_await std::move(asking);
        // The order matters: m_search belongs to the screen, so it may be read only once self is
        // known to be alive.
        if (!self || mine != m_search)
            co_return;
        // An absent reply counts as a failed load and leaves m_path alone, unlike a reply without
        // a path below, which is a valid answer that there is no chain.
        if (!reply) {
            m_error = QStringLiteral("加载失败");
        } else {
            const Json path = reply->is_object() && reply->contains("path") ? (*reply)["path"] : Json();
            if (!path.is_object()) {
                // The service has answered that no chain exists, so the earlier one is cleared;
                // otherwise the choice of view below would show it again as the result.
                m_path.reset();
                m_error = QStringLiteral("两人之间没有关系链路");
            } else {
                m_path = path;
            }
        }
    } catch (const std::exception &error) {
        // A request can also fail after the screen is gone or a newer search has begun, so the
        // same check is needed before m_error is written.
        if (!self || mine != m_search)
            co_return;
        m_error = AppError::from(error);
    }
    // A chain wins over an error text. After a failed request with an earlier chain in m_path, the
    // result page returns with that chain; with no chain the error page shows m_error. The start
    // page is the fallback when neither is there.
    setView(m_path ? View::Result : (m_error.isEmpty() ? View::Start : View::Error));
    emit searchFinished();
}

// Throws away the current page and builds the one for the view. The builders read m_error and
// m_path at once, and buildResult dereferences m_path, so set them first. Calling it again with
// the same view rebuilds the page with the present values.
void PersonPathScreen::setView(View view)
{
    m_view = view;
    while (m_body->count() > 0) {
        QWidget *old = m_body->widget(0);
        m_body->removeWidget(old);
        old->hide();
        old->setParent(nullptr); // gone from the screen at once, deleted after the event
        // Deletion waits for the event loop because the call may come from a button on the very
        // page being replaced.
        old->deleteLater();
    }
    QWidget *page = nullptr;
    switch (view) {
    case View::Loading: {
        page = new QWidget;
        auto *box = new QVBoxLayout(page);
        box->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
        break;
    }
    case View::Error: page = buildError(); break;
    case View::Result: page = buildResult(); break;
    case View::Start: page = buildStart(); break;
    }
    m_body->addWidget(page);
    m_body->setCurrentWidget(page);
}

QWidget *PersonPathScreen::buildStart()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pathStart"));
    auto *box = new QVBoxLayout(page);
    // The free height is shared 1 to 2 between this stretch and the one at the end, so the block
    // sits above the middle: 300 spare pixels give 100 above and 200 below.
    box->addStretch(1);
    auto *icon = new QLabel;
    icon->setPixmap(MaterialIcon::pixmap(u"hub", QColor::fromRgba(Theme::kPrimary), 64, devicePixelRatioF()));
    box->addWidget(icon, 0, Qt::AlignHCenter);
    box->addSpacing(12);
    QLabel *name = plain(m_startName, Theme::kFontHeadline, QFont::Bold);
    name->setObjectName(QStringLiteral("pathStartName"));
    box->addWidget(name, 0, Qt::AlignHCenter);
    box->addSpacing(6);
    QLabel *hint = plain(QStringLiteral("点击右上角选择目标联系人，查找认识链路"), Theme::kFontCaption);
    Theme::setTextRole(hint, Theme::TextRole::Muted);
    box->addWidget(hint, 0, Qt::AlignHCenter);
    box->addSpacing(16);
    auto *choose = new QPushButton(QStringLiteral("选择联系人"));
    choose->setObjectName(QStringLiteral("pathStartChoose"));
    Theme::setVariant(choose, "primary");
    choose->setCursor(Qt::PointingHandCursor);
    connect(choose, &QPushButton::clicked, this, [this] { startDetached(chooseTarget(), "path: choose"); });
    box->addWidget(choose, 0, Qt::AlignHCenter);
    box->addStretch(2);
    return page;
}

// The text is taken from m_error while the page is built, so a later change of m_error needs
// another setView to appear. The button goes back to the chooser.
QWidget *PersonPathScreen::buildError()
{
    auto *state = new EmptyState(QStringLiteral("link_off"), m_error, {}, QStringLiteral("选择联系人"),
                                 [this] { startDetached(chooseTarget(), "path: choose"); });
    state->setObjectName(QStringLiteral("pathError"));
    return state;
}

// Builds the list of steps from m_path, which must hold a value. Rows and pills alternate: nodes
// A, B, C with two edges give A, pill 0, B, pill 1, C.
QWidget *PersonPathScreen::buildResult()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pathResult"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setMaximumWidth(760); // a readable column on wide windows
    scroll->setAlignment(Qt::AlignHCenter);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(0);
    const Json &path = *m_path;
    // A missing or wrongly typed list is treated as empty, so an incomplete reply gives a shorter
    // page instead of a failed lookup. The header counts edges, not persons.
    const Json nodes = path.contains("nodes") && path["nodes"].is_array() ? path["nodes"] : Json::array();
    const Json edges = path.contains("edges") && path["edges"].is_array() ? path["edges"] : Json::array();
    const int count = int(nodes.size());

    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("pathHeader"));
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(Theme::kPrimaryPale));
    header->setPalette(pal);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 12, 14, 12);
    auto *link = new QLabel;
    link->setPixmap(MaterialIcon::pixmap(u"link", QColor::fromRgba(Theme::kPrimary), 20, devicePixelRatioF()));
    headerRow->addWidget(link);
    QLabel *headerText = plain(PathLogic::headerText(int(edges.size())), Theme::kFontSubtitle, QFont::DemiBold);
    headerText->setObjectName(QStringLiteral("pathHeaderText"));
    Theme::setTextRole(headerText, Theme::TextRole::Accent);
    headerRow->addWidget(headerText, 1);
    column->addWidget(header);
    column->addSpacing(12);

    for (int i = 0; i < count; ++i) {
        const Json node = nodes[std::size_t(i)];
        const QString name = node.is_object() && node.contains("name") ? jStr(node["name"]) : QString();
        const PathLogic::Badge badge = PathLogic::badge(i, count);
        // The lambda keeps its own copy of the node, so the row still works when m_path is
        // replaced or this function has returned.
        auto *row = new StepRow([this, node] { startDetached(openStep(node), "path: step"); });
        row->setObjectName(QStringLiteral("pathStep%1").arg(i));
        row->setAccessibleName(name + QLatin1Char(' ') + badge.text);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        const bool first = i == 0;
        // A chain of one person is first but not last, so its disc is blue. With three nodes the
        // discs are blue, pale blue and green.
        const bool last = i == count - 1 && count > 1;
        const QColor blue = QColor::fromRgba(Theme::kPrimary);
        const QColor fill = first ? blue : last ? QColor::fromRgba(Theme::kSuccess) : Theme::withOpacity(Theme::kPrimary, 0.3);
        const QColor ink = first || last ? QColor(Qt::white) : blue;
        auto *avatar = new QLabel;
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setPixmap(disc(40, fill, ink, PathLogic::initial(name), devicePixelRatioF()));
        h->addWidget(avatar);
        QLabel *nameLabel = plain(name, Theme::kFontSubtitle, QFont::DemiBold);
        nameLabel->setObjectName(QStringLiteral("pathStepName"));
        h->addWidget(nameLabel, 1);
        QLabel *badgeLabel = plain(badge.text, Theme::kFontSmall, QFont::DemiBold);
        badgeLabel->setObjectName(QStringLiteral("pathStepBadge"));
        badgeLabel->setContentsMargins(8, 2, 8, 2);
        badgeLabel->setAutoFillBackground(true);
        QPalette bp = badgeLabel->palette();
        bp.setColor(QPalette::Window, Theme::withOpacity(badge.color.rgba(), 0.12));
        badgeLabel->setPalette(bp);
        Theme::setTextColor(badgeLabel, badge.color);
        h->addWidget(badgeLabel, 0, Qt::AlignVCenter);
        auto *chevron = new QLabel;
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        chevron->setPixmap(MaterialIcon::pixmap(u"chevron_right", QColor::fromRgba(Theme::kChevron), 20, devicePixelRatioF()));
        h->addWidget(chevron);
        column->addWidget(row);

        // Edge i joins node i and node i + 1. With fewer edges than that, the remaining rows
        // simply follow each other without a pill.
        if (i < int(edges.size())) {
            const PathLogic::Pill pill = PathLogic::pill(edges[std::size_t(i)]);
            auto *pillRow = new QHBoxLayout;
            // The indent of 30 brings the pill close to the middle of the avatars, which lies at
            // 12 + 40 / 2 = 32 within a row.
            pillRow->setContentsMargins(30, 6, 0, 6);
            auto *pillBox = new QFrame;
            pillBox->setObjectName(QStringLiteral("pathPill%1").arg(i));
            // The selector names this one box. QLabel is a QFrame too, so a bare QFrame rule would
            // also draw the border around the icon and the text inside. The colours are written
            // with their alpha, which keeps the fill paler than the border.
            pillBox->setStyleSheet(QStringLiteral("QFrame#pathPill%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                                       .arg(i)
                                       .arg(Theme::withOpacity(pill.color.rgba(), 0.10).name(QColor::HexArgb),
                                            Theme::withOpacity(pill.color.rgba(), 0.30).name(QColor::HexArgb)));
            auto *ph = new QHBoxLayout(pillBox);
            ph->setContentsMargins(10, 3, 12, 3);
            ph->setSpacing(4);
            auto *pillIcon = new QLabel;
            pillIcon->setPixmap(MaterialIcon::pixmap(u"link", pill.color, 14, devicePixelRatioF()));
            ph->addWidget(pillIcon);
            QLabel *pillText = plain(pill.text, Theme::kFontSmall, QFont::DemiBold);
            pillText->setObjectName(QStringLiteral("pathPillText"));
            Theme::setTextColor(pillText, pill.color);
            ph->addWidget(pillText);
            pillRow->addWidget(pillBox);
            pillRow->addStretch(1);
            column->addLayout(pillRow);
        }
    }
    // Takes up the spare height, so a short chain stays at the top instead of being spread out.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Opens the editor page for a step. The stack and the node are checked before the editor is
// created, so nothing is allocated when there is nowhere to show it.
QCoro::Task<void> PersonPathScreen::openStep(Json node)
{
    PageStack *stack = PageStack::of(this);
    if (!stack || !node.is_object())
        co_return;
    auto *editor = new PersonDetailScreen(m_context, std::move(node));
    QCoro::Task<void> shown = stack->pushAndWait(editor, QStringLiteral("/person/edit"));
    co_await std::move(shown);
}
