/*
 * Builds the relations card of a person and the dialog that deletes relations from it. Every
 * change of state, whether new persons, a new introducer, a pending entry or a finished load, ends
 * in rebuild(), which throws the card's content away and makes it again from the members. The same
 * drawing code serves a saved person and a new one, because it reads the list through shown().
 * Deleting a saved relation goes to the service and then through load(), while a pending one is
 * dropped from memory at once. The coroutines check a guarded pointer after waiting, since the
 * widget may be destroyed in the meantime.
 */
#include "screens/people/person_relations_section.h"

#include "config/theme.h"
#include "controls/app_buttons.h"
#include "controls/app_labels.h"
#include "controls/app_toast.h"
#include "controls/clear_layout.h"
#include "controls/dialog_card.h"
#include "controls/flow_layout.h"
#include "controls/material_icon.h"
#include "controls/modal_overlay.h"
#include "controls/section_label.h"
#include "context/app_context.h"
#include "screens/people/person_detail_logic.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "utils/api_error.h"
#include "utils/relation_meta.h"
#include "utils/log_categories.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PersonDetailLogic;

namespace {

// Makes one line with icon, text and optional weight, used by both the card and the dialog. The
// row has no parent yet; the caller's layout takes it over, and the row's own layout takes over
// the trailing button when one is given.
QWidget *relationRow(const Json &relation, const QString &personId, const QHash<QString, QString> &names,
                     QToolButton *trailing = nullptr)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("relationRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto *icon = new QLabel;
    icon->setPixmap(MaterialIcon::pixmap(u"link", QColor::fromRgba(Theme::kTextMuted), 18));
    h->addWidget(icon);
    auto *text = new QLabel(relationRowText(relation, personId, names));
    text->setObjectName(QStringLiteral("relationText"));
    text->setFont(Theme::font(Theme::kFontBody));
    h->addWidget(text, 1);
    const QString weight = relationWeightText(relation);
    if (!weight.isEmpty()) {
        auto *w = new QLabel(weight);
        const Json &type = member(relation, "relation_type");
        // A JSON null type is passed on as "no type" rather than as text, so relationEdgeColor()
        // can tell the two apart.
        Theme::setTextColor(w, relationEdgeColor(type.is_null() ? std::nullopt : std::optional<QString>(jStr(type))));
        w->setFont(Theme::font(Theme::kFontSmall));
        h->addWidget(w);
    }
    if (trailing)
        h->addWidget(trailing);
    return row;
}

} // namespace

// The person id is fixed here and decides for good whether the section works on pending or on
// saved relations. The rebuilt() signal of this first rebuild() has no listener yet, so an owner
// that needs it must do its first setup itself.
PersonRelationsSection::PersonRelationsSection(AppContext &context, const QString &personId, QWidget *parent)
    : CollapsibleCard(QStringLiteral("hub"), QStringLiteral("人脉图谱"), personId.isEmpty(), parent)
    , m_context(context)
    , m_personId(personId)
{
    setObjectName(QStringLiteral("relationCard"));
    rebuild();
}

void PersonRelationsSection::setPersons(const QList<Person> &persons)
{
    m_persons = persons;
    rebuild();
}

// Made afresh from the persons on each call, so it can't go stale. Persons without an id are left
// out, and for a repeated id the later entry wins.
QHash<QString, QString> PersonRelationsSection::namesById() const
{
    QHash<QString, QString> names;
    for (const Person &p : m_persons) {
        const QString id = p.id();
        if (!id.isEmpty())
            names.insert(id, p.name());
    }
    return names;
}

void PersonRelationsSection::setIntroducedBy(std::optional<QString> personId)
{
    m_introducedBy = std::move(personId);
    rebuild();
}

void PersonRelationsSection::addPending(const QString &relatedPersonId, const QString &type, const QString &label)
{
    // The list size is added to the microseconds so that two adds in the same millisecond still
    // get different numbers: at 5000 ms the first gives 5000000 and the second 5000001.
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000 + qint64(m_pending.size());
    m_pending.push_back(pendingRelation(relatedPersonId, type, label, micros));
    rebuild();
}

void PersonRelationsSection::removePending(const QString &id)
{
    std::erase_if(m_pending, [&id](const Json &r) { return jStr(member(r, "id")) == id; });
    rebuild();
}

QList<Person> PersonRelationsSection::candidates() const
{
    // Collects the far end of each relation first, so each person below needs just one set lookup.
    QSet<QString> related;
    for (const Json &r : m_relations) {
        const QString other = otherPersonId(r, m_personId);
        if (!other.isEmpty())
            related.insert(other);
    }
    QList<Person> out;
    for (const Person &p : m_persons) {
        const QString id = p.id();
        // A new person has no id of its own, so the comparison is made only for a saved one.
        if (!m_personId.isEmpty() && id == m_personId)
            continue;
        if (related.contains(id) || !p.isActive())
            continue;
        out.append(p);
    }
    return out;
}

// Widgets made here live only until the next call, so no pointer to them may be kept outside. The
// steps run in display order: statistics, introducer, buttons, then the list or a hint. It ends
// with rebuilt() so that listeners can pick up the new widgets.
void PersonRelationsSection::rebuild()
{
    QVBoxLayout *box = content();
    clearLayout(box);
    setBusy(m_loading && !isNew());
    const std::vector<Json> &list = shown();
    const QHash<QString, QString> names = namesById();

    const QList<RelationStat> stats = relationStats(list);
    if (!stats.isEmpty()) {
        box->addWidget(AppLabels::caption(QStringLiteral("关系分布")));
        auto *chipsHost = new QWidget;
        auto *chips = new FlowLayout(chipsHost, 6, 6);
        for (const RelationStat &s : stats) {
            auto *chip = new QLabel(QStringLiteral("● %1 %2").arg(s.label).arg(s.count));
            chip->setObjectName(QStringLiteral("relationStatChip"));
            chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px 10px;")
                                    .arg(s.color.name(), Theme::withOpacity(s.color.rgba(), 0.10).name(QColor::HexArgb)));
            chips->addWidget(chip);
        }
        box->addWidget(chipsHost);
    }
    if (!isNew() && m_introducedBy) {
        // An introducer who isn't among the persons shows the fallback text; setPersons()
        // rebuilds, so the name appears once the person is in the list.
        const QString name = names.value(*m_introducedBy, QStringLiteral("已删除联系人"));
        box->addWidget(AppLabels::caption(QStringLiteral("通过「") + name + QStringLiteral("」认识"),
                                          QStringLiteral("introducedBy")));
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (!isNew()) {
        auto *graph = AppButtons::outline(QStringLiteral("hub"), QStringLiteral("查看图谱"), QStringLiteral("viewGraphButton"));
        auto *path = AppButtons::outline(QStringLiteral("route"), QStringLiteral("查找链路"), QStringLiteral("findPathButton"));
        const NetworkViews &views = m_context.networkViews();
        // A view that has no function set leaves its button visible but disabled, with a tooltip
        // in place of the action.
        graph->setEnabled(bool(views.openGraph));
        path->setEnabled(bool(views.openPath));
        if (!views.openGraph)
            graph->setToolTip(kNetworkViewPending);
        if (!views.openPath)
            path->setToolTip(kNetworkViewPending);
        // The function is looked up again at the click instead of being captured, so the handler
        // uses whatever is set at that moment and does nothing if it is empty.
        connect(graph, &QPushButton::clicked, this, [this] {
            if (const auto &open = m_context.networkViews().openGraph)
                open(this, m_personId, m_name ? m_name() : QString());
        });
        connect(path, &QPushButton::clicked, this, [this] {
            if (const auto &open = m_context.networkViews().openPath)
                open(this, m_personId, m_name ? m_name() : QString());
        });
        buttons->addWidget(graph);
        buttons->addWidget(path);
    }
    auto *add = AppButtons::outline(QStringLiteral("person_add"), QStringLiteral("添加关系"), QStringLiteral("addRelationButton"));
    connect(add, &QPushButton::clicked, this, &PersonRelationsSection::addRequested);
    buttons->addWidget(add);
    buttons->addStretch();
    box->addLayout(buttons);

    if (!list.empty()) {
        const QString label = isNew() ? QStringLiteral("待建立关系 (%1)").arg(list.size())
                                      : QStringLiteral("直接关联 (%1)").arg(list.size());
        box->addWidget(new SectionLabel(label));
        // The heading counts the whole list but at most ten rows are drawn: with 12 relations it
        // says 12 and shows ten. The dialog lists them all.
        for (size_t i = 0; i < list.size() && i < 10; ++i)
            box->addWidget(relationRow(list[i], m_personId, names));
        auto *manage = AppButtons::outline(isNew() ? QStringLiteral("remove_circle_outline") : QStringLiteral("settings"),
                                           isNew() ? QStringLiteral("移除") : QStringLiteral("管理关系"),
                                           QStringLiteral("manageRelationsButton"));
        connect(manage, &QPushButton::clicked, this,
                [this] { startDetached(showManageDialog(), "PersonRelationsSection: manage relations"); });
        box->addWidget(manage, 0, Qt::AlignLeft);
    } else if (isNew() || !m_loading) {
        // An existing person with an empty list gets the hint only after loading ends; otherwise
        // the card would claim there are no relations while they are still being fetched.
        box->addWidget(AppLabels::caption(isNew() ? QStringLiteral("保存联系人后即可建立人脉关系，可在此先添加")
                                                  : QStringLiteral("暂无关联人脉，点击上方添加关系"),
                                          QStringLiteral("relationsHint")));
    }
    emit rebuilt();
}

// Rebuilds twice, once to show the busy state and once with the result, so rebuilt() is emitted
// twice per load. The early return comes before m_loading is set, so it can't leave the card busy.
QCoro::Task<void> PersonRelationsSection::load()
{
    QPointer<PersonRelationsSection> self(this);
    const AppContext::Account account = m_context.account();
    if (!account.token || isNew())
        co_return;
    m_loading = true;
    rebuild();
    try {
        PersonService &service = m_context.personService();
        const QList<PersonRelation> relations = co_await service.getPersonRelations(m_personId);
        // The section may have been destroyed during the wait, so the members are written only if
        // it still exists.
        if (self)
            m_relations = toJsonList(relations);
    } catch (const std::exception &error) {
        qCDebug(lcUi).noquote() << "PersonRelationsSection: relations failed:" << error.what();
    }
    // Reached after success and failure alike, so the busy state ends either way, and after a
    // failure the old relations are drawn again.
    if (!self)
        co_return;
    m_loading = false;
    rebuild();
}

QCoro::Task<void> PersonRelationsSection::showManageDialog()
{
    const AppContext::Account account = m_context.account();
    // Deleting saved relations needs a token for the service; pending ones live in memory, so
    // their dialog opens without a sign-in.
    if (!isNew() && (m_personId.isEmpty() || !account.token))
        co_return;
    auto *card = new DialogCard(isNew() ? QStringLiteral("待建立关系") : QStringLiteral("管理关系"));
    card->setDialogWidth(420);
    card->setObjectName(QStringLiteral("manageRelationsDialog"));
    auto *rowsHost = new QWidget;
    auto *rows = new QVBoxLayout(rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    card->body()->addWidget(rowsHost);
    auto *closeButton = AppButtons::variant(QStringLiteral("关闭"), "text", QStringLiteral("closeButton"));
    card->buttons()->addWidget(closeButton);
    ModalOverlay *overlay = ModalOverlay::open(this, card, ModalOverlay::Placement::Dialog);
    connect(closeButton, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });

    // The filler is held through a shared pointer because the delete buttons it creates must be
    // able to call it again after a deletion.
    auto fill = std::make_shared<std::function<void()>>();
    QPointer<QWidget> host(rowsHost);
    // The filler captures only a weak pointer to itself and locks it when it runs; the buttons
    // then take the strong one.
    std::weak_ptr<std::function<void()>> weakFill = fill;
    *fill = [this, host, weakFill, account] {
        // A deletion can finish after the dialog was closed, and then there are no rows left to
        // fill.
        if (!host)
            return;
        auto *rows = static_cast<QVBoxLayout *>(host->layout());
        const std::shared_ptr<std::function<void()>> fill = weakFill.lock();
        if (!fill)
            return;
        clearLayout(rows);
        const QHash<QString, QString> names = namesById();
        for (const Json &relation : shown()) {
            auto *remove = new QToolButton;
            remove->setObjectName(QStringLiteral("relationDelete"));
            remove->setIcon(MaterialIcon::icon(u"delete_outline", QColor::fromRgba(Theme::kError), 18));
            remove->setToolTip(QStringLiteral("删除"));
            remove->setAccessibleName(QStringLiteral("删除"));
            remove->setAutoRaise(true);
            rows->addWidget(relationRow(relation, m_personId, names, remove));
            // The id is copied out because the relation refers into a list that a deletion or a
            // reload replaces while the button still exists.
            const QString id = jStr(member(relation, "id"));
            connect(remove, &QToolButton::clicked, this, [this, id, fill, account] {
                if (isNew()) {
                    removePending(id);
                    // Refilling removes the row of the very button whose click is being handled,
                    // so it waits for the next turn of the event loop.
                    QTimer::singleShot(0, this, [fill] {
                        if (*fill)
                            (*fill)();
                    });
                    return;
                }
                // The coroutine gets what it needs as parameters, which are copied into its frame.
                // Captures would belong to the lambda object, which is gone once the click handler
                // returns at the first wait.
                auto drop = [](QPointer<PersonRelationsSection> self, std::shared_ptr<std::function<void()>> fill,
                               AppContext::Account account, QString id) -> QCoro::Task<void> {
                    std::exception_ptr failure;
                    try {
                        PersonService &service = self->m_context.personService();
                        co_await service.deleteRelation(id);
                    } catch (...) {
                        // The failure is kept until after the check of the section, because the
                        // toast needs a living widget.
                        failure = std::current_exception();
                    }
                    if (!self)
                        co_return;
                    if (failure) {
                        showAppToast(self, QStringLiteral("删除失败: ") + AppError::from(failure), {.error = true});
                        co_return;
                    }
                    showAppToast(self, QStringLiteral("关系已删除"), {.success = true});
                    // The reload comes before the refill, since the filler draws from shown() and
                    // would otherwise list the deleted relation again.
                    co_await self->load();
                    if (self && *fill)
                        (*fill)();
                };
                startDetached(drop(QPointer<PersonRelationsSection>(this), fill, account, id),
                              "PersonRelationsSection: delete relation");
            });
        }
        if (shown().empty())
            rows->addWidget(AppLabels::caption(QStringLiteral("暂无关系")));
    };
    (*fill)();
    // Waits until the dialog is closed. What follows uses only a local, so it holds even if the
    // section is gone by then; deletions still under way find an empty function and skip the
    // refill.
    co_await overlay->result();
    // Break the cycle of the filler holding itself.
    *fill = nullptr;
}
