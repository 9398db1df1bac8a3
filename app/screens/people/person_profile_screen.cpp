/*
 * Shows one person's profile as a scrolled column of cards that is built anew from the members on
 * each change, instead of updating widgets in place. The first show starts load, which sends six
 * requests together, takes over their results only if all succeeded, and calls rebuild. rebuild
 * derives the values once and hands them to the card methods. The refresh controls, the banner's
 * retry and the return from the editor lead back to load. Because load suspends, it has to check
 * that the screen still exists before it touches members again.
 */
#include "screens/people/person_profile_screen.h"

#include "controls/app_buttons.h"
#include "controls/page_column.h"
#include "controls/page_width.h"

#include "config/theme.h"
#include "controls/busy_indicator.h"
#include "controls/flow_layout.h"
#include "controls/info_row.h"
#include "controls/material_icon.h"
#include "controls/offline_banner.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "controls/pull_to_refresh.h"
#include "controls/section_card.h"
#include "controls/stat_box.h"
#include "platform/platform.h"
#include "providers/person_provider.h"
#include "context/app_context.h"
#include "screens/people/person_detail_logic.h"
#include "screens/people/person_detail_screen.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "services/task_service.h"
#include "services/transaction_service.h"
#include "utils/clock.h"
#include "utils/person_visual.h"
#include "utils/relation_types.h"
#include "utils/log_categories.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace PersonProfileLogic;

namespace {

// A disc with the initials on the avatar colour at 12 %.
class AvatarDisc : public QWidget {
public:
    AvatarDisc(const QString &name, int size) : m_name(name), m_size(size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = avatarColorFor(m_name);
        QColor fill = color;
        fill.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        // The pen was switched off for the disc's outline; without a new one the initials would
        // not be drawn.
        p.setPen(color);
        // The font follows the disc size in whole numbers: 64 gives 64 * 2 / 5 = 25.
        p.setFont(Theme::font(m_size * 2 / 5, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, initialsOf(m_name));
    }

private:
    QString m_name;
    int m_size;
};

QLabel *trailingText(const QString &text, const QString &objectName)
{
    // Made without a parent, so the caller must place it somewhere that takes ownership.
    auto *l = new QLabel(text);
    l->setObjectName(objectName);
    l->setFont(Theme::font(Theme::kFontCaption));
    Theme::setTextRole(l, Theme::TextRole::Muted);
    return l;
}

// Adding the widgets to the layout makes them children of the returned widget, so they are deleted
// together with it.
QWidget *column(QList<QWidget *> widgets, int spacing = 8)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    for (QWidget *child : widgets)
        v->addWidget(child);
    return w;
}

QWidget *tag(const QString &icon, const QString &text, const QColor &color, const QString &objectName)
{
    auto *w = new QWidget;
    w->setObjectName(objectName);
    // A plain QWidget paints a style sheet background only with this attribute.
    w->setAttribute(Qt::WA_StyledBackground);
    // The object name doubles as the style selector, which keeps the rounded background off the
    // icon and text labels. The colour is written with its alpha first, the form style sheets
    // read.
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 11px; }")
                         .arg(objectName, Theme::withOpacity(color.rgba(), 0.10).name(QColor::HexArgb)));
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(8, 3, 10, 3);
    h->setSpacing(4);
    auto *i = new QLabel;
    i->setPixmap(MaterialIcon::pixmap(icon, color, 14));
    auto *t = new QLabel(text);
    t->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextColor(t, color);
    h->addWidget(i);
    h->addWidget(t);
    return w;
}

// The value of a task, or none when it failed (written to the debug log).
template<typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task)
{
    // The task is held by value, so it lives in this coroutine until it ends. Turning an exception
    // into an empty result lets load await its other requests after one has failed.
    try {
        T value = co_await std::move(task);
        co_return std::optional<T>(std::move(value));
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "PersonProfileScreen: load failed:" << error.what();
    }
    co_return std::nullopt;
}

} // namespace

// Builds the parts that stay for the life of the screen: title bar, banner and scroll area. The
// person passed in may hold no more than an id and a name; the rebuild at the end shows that much
// before anything is loaded.
PersonProfileScreen::PersonProfileScreen(AppContext &context, Json person, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_person(person)
    , m_bar(new PageTitleBar(QString()))
    , m_scroll(new QScrollArea)
    , m_cards(nullptr)
{
    setObjectName(QStringLiteral("personProfileScreen"));
    QVBoxLayout *v = PageColumn::fill(this);
    auto *edit = PageTitleBar::iconButton(QStringLiteral("edit"), QStringLiteral("编辑"), QStringLiteral("profileEditButton"));
    m_bar->addAction(edit);
    connect(edit, &QToolButton::clicked, this, [this] { startDetached(openEditor(), "PersonProfileScreen: edit"); });
    // Refresh: the title bar's button, F5, or pulling the page down.
    auto *refreshButton = PageTitleBar::iconButton(QStringLiteral("refresh"), QStringLiteral("刷新"),
                                                   QStringLiteral("profileRefreshButton"));
    m_bar->addAction(refreshButton);
    connect(refreshButton, &QToolButton::clicked, this, &PersonProfileScreen::refresh);
    auto *refresh = new QAction(this);
    refresh->setShortcut(Qt::Key_F5);
    // F5 works only while the focus is on this screen or inside it, so other profiles lying in the
    // page stack do not react. The action must also be added to the widget, or its shortcut stays
    // inactive.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QAction::triggered, this, &PersonProfileScreen::refresh);
    addAction(refresh);
    v->addWidget(m_bar);
    m_banner = new OfflineBanner([this] { startDetached(load(), "PersonProfileScreen: retry"); },
                                 QStringLiteral("离线模式 - 显示缓存数据"));
    m_banner->setVisible(false);
    v->addWidget(m_banner);
    m_scroll->setObjectName(QStringLiteral("profileScroll"));
    m_scroll->setAccessibleName(QStringLiteral("联系人详情"));
    // The page takes the width of the viewport, which fits with the horizontal scroll bar being
    // switched off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->addWidget(m_scroll, 1);
    // Pulling the page down from its top refreshes it too.
    auto *pull = new PullToRefresh(this);
    pull->watch(m_scroll->viewport(), [this] { return m_scroll->verticalScrollBar()->value() == 0; });
    connect(pull, &PullToRefresh::triggered, this, &PersonProfileScreen::refresh);
    rebuild();
}

PersonProfileScreen::~PersonProfileScreen() = default;

void PersonProfileScreen::refresh()
{
    // A refresh asked for while a load is running is dropped, not queued.
    if (!m_loading)
        startDetached(load(), "PersonProfileScreen: refresh");
}

QString PersonProfileScreen::title() const { return m_bar->title(); }

PersonProfileLogic::Derived PersonProfileScreen::derived() const
{
    // Computed again on each call from the current members, so there is no cached copy to
    // invalidate after a load.
    return derive(m_person, m_relations, m_tasks, m_records, m_names, Clock::now().date());
}

PersonProfileLogic::Insight PersonProfileScreen::insight() const
{
    return insightFor(derived(), int(m_records.size()));
}

void PersonProfileScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads; coming back to the screen from another page does not by itself
    // start a request.
    if (m_started)
        return;
    m_started = true;
    // The zero timer lets the show event finish before the page is replaced. With this as its
    // context, the timer does not fire once the screen is gone.
    QTimer::singleShot(0, this, [this] { startDetached(load(), "PersonProfileScreen: load"); });
}

QCoro::Task<void> PersonProfileScreen::load()
{
    // The screen can be closed while a request is pending. The pointer becomes null then, and it
    // lives in the coroutine frame, so it can still be read.
    QPointer<PersonProfileScreen> self(this);
    // A copy, so all six requests use the same user even if the account changes meanwhile.
    const AppContext::Account account = m_context.account();
    const QString id = m_person.id();
    // Without a token or an id nothing is requested, and the page shows just what the members
    // already hold.
    if (!account.token || id.isEmpty()) {
        m_loading = false;
        rebuild();
        co_return;
    }
    m_loading = true;
    // Shows the busy indicator, with the earlier data still on the cards.
    rebuild();
    PersonService &persons = m_context.personService();
    TaskService &tasks = m_context.taskService();
    TransactionService &money = m_context.transactionService();
    // The six requests at the same time; every one is awaited to its end
    // (a failure of one does not leave the others running unowned).
    QCoro::Task<std::optional<PersonRead>> personTask = settle(persons.readPerson(id));
    QCoro::Task<std::optional<QList<PersonRelation>>> relationsTask = settle(persons.getPersonRelations(id));
    QCoro::Task<std::optional<QList<Person>>> allTask = settle(persons.getPersons(1, 500, account.userId));
    QCoro::Task<std::optional<QList<Task>>> tasksTask = settle(tasks.getTasks(std::nullopt, id, account.userId));
    QCoro::Task<std::optional<QList<Transaction>>> recordsTask = settle(money.getTransactions(account.userId, id));
    QCoro::Task<std::optional<QList<Account>>> accountsTask = settle(money.getAccounts(account.userId));
    // The tasks are already running, so awaiting them in turn takes about as long as the slowest
    // one, not the sum of all.
    const std::optional<PersonRead> fresh = co_await std::move(personTask);
    const std::optional<QList<PersonRelation>> relations = co_await std::move(relationsTask);
    const std::optional<QList<Person>> all = co_await std::move(allTask);
    const std::optional<QList<Task>> linkedTasks = co_await std::move(tasksTask);
    const std::optional<QList<Transaction>> records = co_await std::move(recordsTask);
    const std::optional<QList<Account>> accounts = co_await std::move(accountsTask);
    // Checked before any member is used; the results are locals of the coroutine and remain valid
    // without the screen.
    if (!self)
        co_return;
    // All or nothing: if one request failed, the earlier person, lists and names stay together. An
    // empty list is a success and does replace the old one.
    if (fresh && relations && all && linkedTasks && records && accounts) {
        QHash<QString, QString> names;
        for (const Person &p : *all) {
            // A person without a name is still entered, with an empty text. Left out, they would
            // appear in the network as a deleted contact.
            if (p.contains("id"))
                names.insert(p.id(), p.contains("name") ? p.name() : QString());
        }
        m_context.persons().setAll(toJsonList(*all));
        // The reply may carry no person object; the one already shown is kept then.
        if (fresh->person && fresh->person->is_object())
            m_person = Person(*fresh->person);
        m_relations = *relations;
        m_tasks = *linkedTasks;
        m_records = *records;
        m_names = names;
        m_iou = iouAccountFor(*accounts, id);
    }
    if (!self)
        co_return;
    // The person came from the local copy because the service is away: say
    // so (the banner retries by itself once the service answers).
    m_offline = fresh && fresh->unreachable;
    // Runs whether or not the data was taken over. Only the person request decides the flag, and
    // if that one failed outright, the banner is hidden.
    m_banner->setVisible(m_offline);
    m_loading = false;
    rebuild();
}

QCoro::Task<void> PersonProfileScreen::openEditor()
{
    QPointer<PersonProfileScreen> self(this);
    PageStack *stack = PageStack::of(this);
    // Outside a page stack there is nowhere to show the editor, so the call ends without effect.
    if (!stack)
        co_return;
    auto *editor = new PersonDetailScreen(m_context, m_person.map());
    QCoro::Task<void> shown = stack->pushAndWait(editor, QStringLiteral("/person/edit"));
    // Resumes once the editor page has been closed. The reload follows whether or not something
    // was saved, because no result is passed back here.
    co_await std::move(shown);
    if (self)
        co_await load();
}

void PersonProfileScreen::openProfileOf(const QString &id, const QString &name)
{
    // The new screen starts with the id and name alone: the id is what its own load needs, and the
    // name fills the title until that load ends.
    if (PageStack *stack = PageStack::of(this))
        stack->push(new PersonProfileScreen(m_context, Json{{"id", id.toStdString()}, {"name", name.toStdString()}}),
                    QStringLiteral("/person/profile"));
}

// Replaces the whole page. Pointers to cards, labels or buttons of the previous page become
// invalid here, so none may be kept across a call.
void PersonProfileScreen::rebuild()
{
    const QString name = m_person.name();
    m_bar->setTitle(name.isEmpty() ? QStringLiteral("人物档案") : name);
    // Read before the page is swapped, because the new page would otherwise start without the
    // reader's position.
    const int scroll = m_scroll->verticalScrollBar()->value();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("profilePage"));
    page->setStyleSheet(QStringLiteral("#profilePage { background: %1; }")
                            .arg(QColor::fromRgba(Theme::kPageBackground).name()));
    // Points at the new page's layout from here on; the old layout goes away with the old page.
    m_cards = new QVBoxLayout(page);
    PageWidth::apply(page, m_cards, {.top = 16, .bottom = 24});
    m_cards->setSpacing(12);
    // Derived once and passed on, so all cards of one page agree on the same values and the same
    // day.
    const Derived d = derived();
    m_cards->addWidget(header());
    m_cards->addWidget(insightBox(insightFor(d, int(m_records.size()))));
    m_cards->addWidget(moneyCard(d));
    m_cards->addWidget(promisesCard(d));
    m_cards->addWidget(datesCard(d));
    m_cards->addWidget(networkCard(d));
    if (!d.contactLines.isEmpty())
        m_cards->addWidget(contactsCard(d));
    if (m_loading) {
        auto *busy = new BusyIndicator(24);
        busy->setObjectName(QStringLiteral("profileBusy"));
        m_cards->addWidget(busy, 0, Qt::AlignHCenter);
    }
    // Takes up the spare height, so that few cards stay at the top instead of being spread out.
    m_cards->addStretch();
    m_scroll->setWidget(page); // deletes the previous page
    // The bar clamps the value to its range, so a page that became shorter cannot be scrolled past
    // its end.
    m_scroll->verticalScrollBar()->setValue(scroll);
}

QWidget *PersonProfileScreen::header()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("profileHeader"));
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(4, 4, 4, 4);
    h->setSpacing(16);
    const QString name = m_person.name();
    h->addWidget(new AvatarDisc(name, 64), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *nameLabel = new QLabel(name.isEmpty() ? QStringLiteral("未命名") : name);
    nameLabel->setObjectName(QStringLiteral("profileName"));
    nameLabel->setFont(Theme::font(Theme::kFontDisplay, QFont::Bold));
    texts->addWidget(nameLabel);
    // Joining a list avoids a stray separator: company and title give "A · B", and one alone gives
    // just "A".
    QStringList parts;
    if (!m_person.company().isEmpty())
        parts << m_person.company();
    if (!m_person.title().isEmpty())
        parts << m_person.title();
    if (!parts.isEmpty()) {
        auto *sub = new QLabel(parts.join(QStringLiteral(" · ")));
        sub->setObjectName(QStringLiteral("profileSubtitle"));
        sub->setFont(Theme::font(Theme::kFontBody));
        Theme::setTextRole(sub, Theme::TextRole::Secondary);
        texts->addWidget(sub);
    }
    auto *tags = new QHBoxLayout;
    tags->setSpacing(6);
    const QString type = m_person.myRelationType();
    if (!type.isEmpty())
        tags->addWidget(tag(QStringLiteral("label"), type, relationTypeColor(type, QColor::fromRgba(Theme::kPrimary)),
                            QStringLiteral("profileTypeTag")));
    // The tag needs a name for the introducer's id. Until the first complete load m_names is
    // empty, so the tag is missing at first, as it is for an id not in the list.
    if (const std::optional<QString> introducer = m_person.introducedBy(); introducer && m_names.contains(*introducer))
        tags->addWidget(tag(QStringLiteral("person_add"), m_names.value(*introducer) + QStringLiteral(" 介绍"),
                            QColor::fromRgba(Theme::kTextMuted), QStringLiteral("profileIntroTag")));
    // Keeps the tags at the left; the row may also hold no tag at all.
    tags->addStretch();
    texts->addLayout(tags);
    h->addLayout(texts, 1);
    return w;
}

QWidget *PersonProfileScreen::insightBox(const Insight &insight)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("profileInsight"));
    // Needed for the plain widget to paint the background and border set below.
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#profileInsight { background: %1; border: 1px solid %2; border-radius: 12px; }")
                         .arg(Theme::withOpacity(insight.color.rgba(), 0.08).name(QColor::HexArgb),
                              Theme::withOpacity(insight.color.rgba(), 0.22).name(QColor::HexArgb)));
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(14, 12, 14, 12);
    auto *icon = new QLabel;
    icon->setPixmap(MaterialIcon::pixmap(insight.icon, insight.color, 22));
    auto *text = new QLabel(insight.text);
    text->setObjectName(QStringLiteral("profileInsightText"));
    // The advice can contain a whole task title, so it has to be able to wrap.
    text->setWordWrap(true);
    text->setFont(Theme::font(Theme::kFontBody, QFont::DemiBold));
    text->setStyleSheet(QStringLiteral("color: #1F2329; background: transparent; border: none;"));
    icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    h->addWidget(icon);
    h->addWidget(text, 1);
    return w;
}

QWidget *PersonProfileScreen::moneyCard(const Derived &d)
{
    QList<QWidget *> rows;
    if (m_iou) {
        // An account without a balance counts as 0, which is not below zero and so reads as 应收
        // ¥0.00.
        const double balance = m_iou->balance().value_or(0.0);
        const bool payable = balance < 0;
        const QColor color = QColor::fromRgba(payable ? Theme::kError : Theme::kSuccess);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("profileIouRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel;
        icon->setPixmap(MaterialIcon::pixmap(payable ? u"trending_down" : u"trending_up", color, 18));
        auto *label = new QLabel(QStringLiteral("对 TA ") + (payable ? QStringLiteral("应付") : QStringLiteral("应收")));
        label->setObjectName(QStringLiteral("profileIouLabel"));
        Theme::setTextColor(label, color);
        // The sign is expressed by the wording, the icon and the colour, so the amount is shown
        // without it: -120.5 becomes 应付 ¥120.50.
        auto *amount = new QLabel(QStringLiteral("¥") + QString::number(std::abs(balance), 'f', 2));
        amount->setObjectName(QStringLiteral("profileIouAmount"));
        amount->setFont(Theme::font(Theme::kFontSubtitle, QFont::Bold));
        Theme::setTextColor(amount, color);
        h->addWidget(icon);
        h->addWidget(label, 1);
        h->addWidget(amount);
        rows << row;
    }
    auto *boxes = new QWidget;
    auto *bh = new QHBoxLayout(boxes);
    bh->setContentsMargins(0, 0, 0, 0);
    // The sums are rounded to whole yuan here, while single amounts on this card keep two
    // decimals.
    bh->addWidget(new StatBox(QStringLiteral("支出"), QStringLiteral("¥") + QString::number(d.expense, 'f', 0),
                              QColor::fromRgba(Theme::kError)));
    bh->addWidget(new StatBox(QStringLiteral("收入"), QStringLiteral("¥") + QString::number(d.income, 'f', 0),
                              QColor::fromRgba(Theme::kSuccess)));
    rows << boxes;
    if (!m_records.isEmpty()) {
        // The first entry is taken as the latest one. Nothing sorts the list here, so this rests
        // on the order in which the service delivers it.
        const Transaction &first = m_records.first();
        QString what = first.description();
        // The text falls back from the description to the category and then to a fixed phrase, so
        // the row is not left without a subject.
        if (what.isEmpty())
            what = jStr(first.value("category"));
        if (what.isEmpty())
            what = QStringLiteral("一笔往来");
        // Any direction other than expense gets a plus sign. An expense of 35.5 described as
        // "lunch" reads "最近：lunch -¥35.50".
        const bool expense = first.direction().wire() == QLatin1String("expense");
        rows << new InfoRow(QStringLiteral("history"), QStringLiteral("最近：") + what + QLatin1Char(' ')
                                                          + (expense ? QStringLiteral("-") : QStringLiteral("+"))
                                                          + QStringLiteral("¥") + QString::number(first.amount(), 'f', 2));
    } else {
        rows << new InfoRow(QStringLiteral("info_outline"), QStringLiteral("还没有往来记录"));
    }
    // The count covers all loaded records, including those whose direction enters neither sum.
    auto *card = new SectionCard(QStringLiteral("account_balance_wallet"), QStringLiteral("往来"), column(rows),
                                 trailingText(QStringLiteral("%1 笔").arg(m_records.size()), QStringLiteral("profileMoneyCount")));
    card->setObjectName(QStringLiteral("profileMoneyCard"));
    // Has to be set on each build, since the card that carried the guide target before is deleted
    // with its page.
    card->setProperty("onboardingTarget", kTargetMoney);
    return card;
}

QWidget *PersonProfileScreen::promisesCard(const Derived &d)
{
    QList<QWidget *> rows;
    // At most three tasks are listed, but the count in the card's corner covers all: five open
    // tasks give three rows and "5 项待办".
    for (int i = 0; i < d.pendingTasks.size() && i < 3; ++i) {
        const Task &t = d.pendingTasks[i];
        // A missing or unreadable start date gives an empty text, and the row then shows the title
        // alone.
        const QString start = PersonProfileLogic::dateText(jDate(t.value("start_date")));
        rows << new InfoRow(QStringLiteral("radio_button_unchecked"),
                            start.isEmpty() ? t.title() : t.title() + QStringLiteral("  ") + start);
    }
    if (rows.isEmpty())
        rows << new InfoRow(QStringLiteral("celebration"), QStringLiteral("没有未完成的事，很棒"));
    auto *card = new SectionCard(QStringLiteral("handshake"), QStringLiteral("承诺"), column(rows, 4),
                                 trailingText(QStringLiteral("%1 项待办").arg(d.pendingTasks.size()),
                                              QStringLiteral("profilePendingCount")));
    card->setObjectName(QStringLiteral("profilePromisesCard"));
    return card;
}

QWidget *PersonProfileScreen::datesCard(const Derived &d)
{
    QList<QWidget *> rows;
    // Present only if the person, a record or a task supplied a date; without one the row is left
    // out instead of showing 0 days.
    if (d.daysSinceContact) {
        rows << new InfoRow(QStringLiteral("schedule"),
                            QStringLiteral("上次联系：") + (*d.daysSinceContact == 0
                                                                 ? QStringLiteral("今天")
                                                                 : QStringLiteral("%1 天前").arg(*d.daysSinceContact)));
    }
    // This task can be finished already, as derive looks for it among all tasks and not only the
    // open ones.
    if (d.birthdayTask) {
        const QString start = PersonProfileLogic::dateText(jDate(d.birthdayTask->value("start_date")));
        rows << new InfoRow(QStringLiteral("cake"), QStringLiteral("生日/纪念：") + d.birthdayTask->title()
                                                        + (start.isEmpty() ? QString() : QStringLiteral("（") + start + QStringLiteral("）")));
    }
    if (const QString joined = PersonProfileLogic::dateText(m_person.createdAt()); !joined.isEmpty())
        rows << new InfoRow(QStringLiteral("event"), QStringLiteral("加入：") + joined);
    // Reached when neither a contact date, a birthday task nor a readable creation date exists; it
    // keeps the card from being empty.
    if (rows.isEmpty())
        rows << new InfoRow(QStringLiteral("event_busy"), QStringLiteral("暂无日子记录"));
    auto *card = new SectionCard(QStringLiteral("calendar_today"), QStringLiteral("日子"), column(rows, 4));
    card->setObjectName(QStringLiteral("profileDatesCard"));
    return card;
}

QWidget *PersonProfileScreen::networkCard(const Derived &d)
{
    auto *graph = new QPushButton(QStringLiteral("图谱"));
    graph->setObjectName(QStringLiteral("profileGraphButton"));
    graph->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(graph, "text");
    // The graph view is a function supplied through the context and may be unset; the button is
    // then disabled and its tooltip says why.
    const bool canOpen = bool(m_context.networkViews().openGraph);
    graph->setEnabled(canOpen);
    if (!canOpen)
        graph->setToolTip(kNetworkViewPending);
    connect(graph, &QPushButton::clicked, this, [this] {
        // Looked up again at the click instead of being captured, so the click uses whatever
        // function is set at that moment.
        if (const auto &open = m_context.networkViews().openGraph)
            open(this, m_person.id(), m_person.name());
    });
    QWidget *content;
    // Both branches produce one widget, because the card takes a single content widget.
    if (d.network.isEmpty()) {
        content = new InfoRow(QStringLiteral("info_outline"), QStringLiteral("还没有建立人脉关系"));
    } else {
        content = new QWidget;
        auto *flow = new FlowLayout(content, 6, 6);
        for (const NetworkEntry &e : d.network) {
            const QColor color = relationTypeColor(e.type, QColor::fromRgba(Theme::kPrimary));
            // The relation's own label is preferred, with the type as a fallback; the colour
            // follows the type in both cases.
            auto *chip = AppButtons::chip(e.name + QStringLiteral(" · ") + (e.label.isEmpty() ? e.type : e.label), color,
                                          QStringLiteral("profileNetworkChip"));
            // Copied for the handler, because e belongs to the derived values, which are gone once
            // rebuild returns, long before a click.
            const QString id = e.id;
            const QString name = e.name;
            connect(chip, &QPushButton::clicked, this, [this, id, name] { openProfileOf(id, name); });
            flow->addWidget(chip);
        }
    }
    auto *card = new SectionCard(QStringLiteral("hub"), QStringLiteral("网络"), content, graph);
    card->setObjectName(QStringLiteral("profileNetworkCard"));
    return card;
}

// Called only when there is at least one line, so unlike the other cards it has no placeholder
// row.
QWidget *PersonProfileScreen::contactsCard(const Derived &d)
{
    QList<QWidget *> rows;
    for (const ContactLine &line : d.contactLines) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("profileContactRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new InfoRow(contactIcon(line.type), line.value), 1);
        // Only these two types get a call button. derive has put the types in lower case and set
        // missing ones to phone, so an exact comparison is enough.
        if (line.type == QLatin1String("phone") || line.type == QLatin1String("landline")) {
            auto *call = new QToolButton;
            call->setObjectName(QStringLiteral("profileCall"));
            call->setIcon(MaterialIcon::icon(u"call", QColor::fromRgba(Theme::kSuccess), 18));
            call->setToolTip(QStringLiteral("拨打"));
            call->setAutoRaise(true);
            // The handler outlives the derived values, so it needs its own copy of the number
            // text.
            const QString value = line.value;
            connect(call, &QToolButton::clicked, this, [value] {
                // Failures are not reported on this screen.
                const QString number = PersonDetailLogic::dialNumber(value);
                // Fetched at the click; a platform may have no opener, which is why it is tested
                // for null below.
                LinkOpener *opener = Platform::current().linkOpener;
                QUrl url;
                url.setScheme(QStringLiteral("tel"));
                url.setPath(number);
                // The empty test keeps a bare tel: address from being opened when the value holds
                // nothing to dial. The order matters too: opener must be tested before canOpen is
                // called on it.
                if (!number.isEmpty() && opener && opener->canOpen(url))
                    opener->open(url);
            });
            h->addWidget(call);
        }
        rows << row;
    }
    auto *card = new SectionCard(QStringLiteral("contact_phone"), QStringLiteral("联系方式"), column(rows, 2));
    card->setObjectName(QStringLiteral("profileContactsCard"));
    return card;
}
