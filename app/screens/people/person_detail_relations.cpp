// The relation section, the linked data section and the relation dialogs of
// the person editor.

#include "screens/people/person_detail_screen.h"

#include "config/theme.h"
#include "controls/drop_down_box.h"
#include "controls/app_toast.h"
#include "controls/collapsible_card.h"
#include "controls/dialog_card.h"
#include "controls/flow_layout.h"
#include "controls/form_field.h"
#include "controls/material_icon.h"
#include "controls/modal_overlay.h"
#include "controls/section_label.h"
#include "screens/people/people_services.h"
#include "screens/people/person_detail_logic.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "utils/api_error.h"
#include "utils/relation_meta.h"
#include "utils/relation_types.h"
#include "utils/task_meta.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PersonDetailLogic;

namespace {

// Empties a layout so that its section can be built anew. takeAt() hands each item over, so it is
// deleted here; a nested layout is its own item and goes with that delete, but its widgets would
// stay behind, hence the recursion. Widgets are hidden at once because deleteLater() lets them
// live until control is back in the event loop, which keeps a button valid if the rebuild was
// started from its own signal.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *child = item->layout())
            clearLayout(child);
        delete item;
    }
}

QLabel *caption(const QString &text, const QString &objectName = {})
{
    auto *l = new QLabel(text);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    l->setWordWrap(true);
    l->setFont(Theme::font(Theme::kFontCaption));
    l->setStyleSheet(QStringLiteral("color: #8A9099;"));
    return l;
}

QPushButton *flatButton(const QString &icon, const QString &text, const QString &objectName, QRgb color = Theme::kPrimary)
{
    auto *b = new QPushButton(MaterialIcon::icon(icon, QColor::fromRgba(color), 18), text);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(34);
    Theme::setVariant(b, "outline");
    return b;
}

// Builds one line: icon, text that takes the spare width, optional weight, optional button. The
// row has no parent until the caller adds it to a layout. `trailing` is taken over by the row and
// dies with it, which is how the delete buttons go away when the manage dialog refills.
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
        w->setStyleSheet(QStringLiteral("color: %1;").arg(
            relationEdgeColor(type.is_null() ? std::nullopt : std::optional<QString>(jStr(type))).name()));
        w->setFont(Theme::font(Theme::kFontSmall));
        h->addWidget(w);
    }
    if (trailing)
        h->addWidget(trailing);
    return row;
}

// A dialog card of a given width (the overlay sizes dialogs by their hint).
class SizedDialogCard : public DialogCard {
public:
    SizedDialogCard(const QString &title, int width) : DialogCard(title), m_width(width) { setFixedWidth(width); }
    QSize sizeHint() const override { return {m_width, DialogCard::sizeHint().height()}; }

private:
    int m_width;
};

} // namespace

// Maps person ids to names for the relation texts. Persons with an empty id are left out; with a
// repeated id the later name wins. An id missing from the map is shown as "已删除联系人", so the
// relation card has to be rebuilt after m_allPersons changes, or it keeps showing that text for
// persons loaded since.
QHash<QString, QString> PersonDetailScreen::namesById() const
{
    QHash<QString, QString> names;
    for (const Person &p : m_allPersons) {
        const QString id = p.id();
        if (!id.isEmpty())
            names.insert(id, p.name());
    }
    return names;
}

void PersonDetailScreen::addPendingRelation(const QString &relatedPersonId, const QString &type, const QString &label)
{
    // The clock has millisecond steps, so the number of pending relations is added to the scaled
    // time: at 1700000000000 ms the first gets 1700000000000000, and a second one added in the
    // same millisecond ends in 001. The id made from this is what removePendingRelation() looks
    // for.
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000 + qint64(m_pending.size());
    m_pending.push_back(pendingRelation(relatedPersonId, type, label, micros));
    rebuildRelations();
}

void PersonDetailScreen::removePendingRelation(const QString &id)
{
    // Matches by id and not by row position, so a delete button stays correct after other entries
    // have gone. An unknown id removes nothing.
    std::erase_if(m_pending, [&id](const Json &r) { return jStr(member(r, "id")) == id; });
    rebuildRelations();
}

// Builds the whole relation card from the current members. Nothing is updated in place, so
// whatever changes the relations, the loading flag or the names has to call it. For an unsaved
// person the graph, path and introduction parts are left out, and the add and manage buttons work
// on the pending list.
void PersonDetailScreen::rebuildRelations()
{
    QVBoxLayout *box = m_relationCard->content();
    clearLayout(box);
    m_relationCard->setBusy(m_relationsLoading && !isNew());
    const std::vector<Json> &shown = shownRelations();
    const QHash<QString, QString> names = namesById();

    const QList<RelationStat> stats = relationStats(shown);
    if (!stats.isEmpty()) {
        box->addWidget(caption(QStringLiteral("关系分布")));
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
        const QString name = names.value(*m_introducedBy, QStringLiteral("已删除联系人"));
        auto *intro = caption(QStringLiteral("通过「") + name + QStringLiteral("」认识"), QStringLiteral("introducedBy"));
        box->addWidget(intro);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (!isNew()) {
        auto *graph = flatButton(QStringLiteral("hub"), QStringLiteral("查看图谱"), QStringLiteral("viewGraphButton"));
        auto *path = flatButton(QStringLiteral("route"), QStringLiteral("查找链路"), QStringLiteral("findPathButton"));
        // Used only while building. The click handlers ask networkViews() again, so they run the
        // opener set at that moment and do nothing if it has been unset since.
        const PeopleServices::NetworkViews &views = PeopleServices::networkViews();
        graph->setEnabled(bool(views.openGraph));
        path->setEnabled(bool(views.openPath));
        for (QPushButton *b : {graph, path})
            b->setStyleSheet(QStringLiteral("QPushButton:disabled { color: #B0B5BC; border: 1px solid #DDE1E6; }"));
        if (!views.openGraph)
            graph->setToolTip(PeopleServices::kNetworkViewPending);
        if (!views.openPath)
            path->setToolTip(PeopleServices::kNetworkViewPending);
        connect(graph, &QPushButton::clicked, this, [this] {
            if (const auto &open = PeopleServices::networkViews().openGraph)
                open(this, m_personId, m_name->text());
        });
        connect(path, &QPushButton::clicked, this, [this] {
            if (const auto &open = PeopleServices::networkViews().openPath)
                open(this, m_personId, m_name->text());
        });
        buttons->addWidget(graph);
        buttons->addWidget(path);
    }
    auto *add = flatButton(QStringLiteral("person_add"), QStringLiteral("添加关系"), QStringLiteral("addRelationButton"));
    connect(add, &QPushButton::clicked, this,
            [this] { startDetached(showAddRelationDialog(), "PersonDetailScreen: add relation"); });
    buttons->addWidget(add);
    buttons->addStretch();
    box->addLayout(buttons);

    if (!shown.empty()) {
        const QString label = isNew() ? QStringLiteral("待建立关系 (%1)").arg(shown.size())
                                      : QStringLiteral("直接关联 (%1)").arg(shown.size());
        box->addWidget(new SectionLabel(label));
        // The label counts all relations but at most ten rows follow: 14 relations give "(14)" and
        // ten rows. The manage dialog has no such limit.
        for (size_t i = 0; i < shown.size() && i < 10; ++i)
            box->addWidget(relationRow(shown[i], m_personId, names));
        auto *manage = flatButton(isNew() ? QStringLiteral("remove_circle_outline") : QStringLiteral("settings"),
                                  isNew() ? QStringLiteral("移除") : QStringLiteral("管理关系"),
                                  QStringLiteral("manageRelationsButton"));
        connect(manage, &QPushButton::clicked, this,
                [this] { startDetached(showManageRelationsDialog(), "PersonDetailScreen: manage relations"); });
        box->addWidget(manage, 0, Qt::AlignLeft);
    } else if (isNew() || !m_relationsLoading) {
        // Reached only with no relations, and for a saved person only once loading is over, so
        // that the hint does not claim there are none while the answer is still on its way.
        box->addWidget(caption(isNew() ? QStringLiteral("保存联系人后即可建立人脉关系，可在此先添加")
                                       : QStringLiteral("暂无关联人脉，点击上方添加关系"),
                               QStringLiteral("relationsHint")));
    }
}

void PersonDetailScreen::rebuildLinked()
{
    // The card may not exist; returning here spares the callers a check of their own.
    if (!m_linkedCard)
        return;
    QVBoxLayout *box = m_linkedCard->content();
    clearLayout(box);
    m_linkedCard->setBusy(m_linkedLoading);
    int openTasks = 0;
    for (const Task &t : m_tasks) {
        // Any status other than "completed" counts as open, including one this code does not know.
        if (t.status().wire() != QLatin1String("completed"))
            ++openTasks;
    }
    int expenses = 0;
    for (const Transaction &r : m_transactions) {
        if (r.direction().wire() == QLatin1String("expense"))
            ++expenses;
    }
    // Builds one summary card. The object name does double duty: it is the selector that confines
    // the background to the card and keeps it off the labels inside, and with "Value" or "Sub"
    // appended it names two of those labels, e.g. linkedTasksCardValue. It therefore has to be
    // usable as a style sheet id.
    const auto summary = [](const QString &icon, QRgb color, const QString &title, const QString &value,
                            const QString &sub, const QString &objectName) {
        auto *card = new QWidget;
        card->setObjectName(objectName);
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 10px; }")
                                .arg(objectName, Theme::withOpacity(color, 0.07).name(QColor::HexArgb)));
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(12, 10, 12, 10);
        auto *head = new QHBoxLayout;
        auto *i = new QLabel;
        i->setPixmap(MaterialIcon::pixmap(icon, QColor::fromRgba(color), 18));
        auto *t = new QLabel(title);
        t->setFont(Theme::font(Theme::kFontCaption));
        head->addWidget(i);
        head->addWidget(t, 1);
        v->addLayout(head);
        auto *val = new QLabel(value);
        val->setObjectName(objectName + QStringLiteral("Value"));
        val->setFont(Theme::font(Theme::kFontHeadline, QFont::Bold));
        val->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(color).name()));
        v->addWidget(val);
        auto *s = new QLabel(sub);
        s->setObjectName(objectName + QStringLiteral("Sub"));
        s->setFont(Theme::font(Theme::kFontSmall));
        s->setStyleSheet(QStringLiteral("color: #8A9099;"));
        v->addWidget(s);
        return card;
    };
    auto *cards = new QHBoxLayout;
    cards->addWidget(summary(QStringLiteral("task_alt"), Theme::kPrimary, QStringLiteral("关联任务"),
                             QStringLiteral("%1 项").arg(m_tasks.size()),
                             QStringLiteral("关联任务 · 未完成%1").arg(openTasks), QStringLiteral("linkedTasksCard")),
                     1);
    cards->addWidget(summary(QStringLiteral("receipt_long"), Theme::kError, QStringLiteral("关联记账"),
                             QStringLiteral("%1 笔").arg(m_transactions.size()),
                             QStringLiteral("关联记账 · 未完成%1").arg(expenses), QStringLiteral("linkedMoneyCard")),
                     1);
    box->addLayout(cards);
    if (!m_tasks.isEmpty()) {
        box->addWidget(new SectionLabel(QStringLiteral("相关任务")));
        // Only the first five are listed, in the order of m_tasks; the summary card above shows
        // the full count.
        for (int i = 0; i < m_tasks.size() && i < 5; ++i) {
            const Task &t = m_tasks[i];
            auto *row = new QHBoxLayout;
            auto *title = new QLabel(t.title());
            title->setObjectName(QStringLiteral("linkedTaskTitle"));
            const QString status = t.status().wire();
            auto *badge = new QLabel(taskStatusLabel(status));
            badge->setStyleSheet(QStringLiteral("color: %1;").arg(taskStatusColor(status).name()));
            badge->setFont(Theme::font(Theme::kFontSmall));
            row->addWidget(title, 1);
            row->addWidget(badge);
            box->addLayout(row);
        }
    }
    if (!m_transactions.isEmpty()) {
        box->addWidget(new SectionLabel(QStringLiteral("相关记账")));
        for (int i = 0; i < m_transactions.size() && i < 5; ++i) {
            const Transaction &r = m_transactions[i];
            // Only "expense" gives a minus sign and the error colour; any other direction gets a
            // plus. An amount of 12.5 becomes "-¥12.50" or "+¥12.50".
            const bool expense = r.direction().wire() == QLatin1String("expense");
            auto *row = new QHBoxLayout;
            const QString description = r.description();
            auto *text = new QLabel(description.isEmpty() ? r.type().wire() : description);
            text->setObjectName(QStringLiteral("linkedMoneyText"));
            auto *amount = new QLabel((expense ? QStringLiteral("-¥") : QStringLiteral("+¥"))
                                      + QString::number(r.amount(), 'f', 2));
            amount->setObjectName(QStringLiteral("linkedMoneyAmount"));
            amount->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;")
                                      .arg(QColor::fromRgba(expense ? Theme::kError : Theme::kSuccess).name()));
            row->addWidget(text, 1);
            row->addWidget(amount);
            box->addLayout(row);
        }
    }
    if (!m_linkedLoading && m_tasks.isEmpty() && m_transactions.isEmpty())
        box->addWidget(caption(QStringLiteral("暂无关联数据，可在任务或记账时关联此人"), QStringLiteral("linkedHint")));
}

// Lists the persons offered for a new relation: active ones, without the person itself and without
// those already linked in m_relations. Links count in both directions through otherPersonId(): for
// person 7, relations from 7 to 9 and from 4 to 7 rule out 9 and 4. The order is that of
// m_allPersons, and the first entry becomes the dialog's preselection.
QList<Person> PersonDetailScreen::relationCandidates() const
{
    QSet<QString> related;
    for (const Json &r : m_relations) {
        const QString other = otherPersonId(r, m_personId);
        if (!other.isEmpty())
            related.insert(other);
    }
    QList<Person> out;
    for (const Person &p : m_allPersons) {
        const QString id = p.id();
        // An unsaved person has an empty id, so there is no entry of its own to leave out and the
        // comparison is skipped.
        if (!m_personId.isEmpty() && id == m_personId)
            continue;
        if (related.contains(id) || !p.isActive())
            continue;
        out.append(p);
    }
    return out;
}

// Offers a choice of person, type and label and waits for the dialog to close. The work is done in
// the confirm handler, not after the wait: for an unsaved person the relation joins the pending
// list, for a saved one it is created through the service and the relations are loaded again. With
// nobody to choose from, a message dialog takes its place; for a saved person it has a second
// button that closes this screen.
QCoro::Task<void> PersonDetailScreen::showAddRelationDialog()
{
    QPointer<PersonDetailScreen> self(this);
    if (m_allPersons.isEmpty()) {
        co_await loadAllPersons();
        // The screen can be destroyed while the load is suspended, so no member may be touched
        // before this check.
        if (!self)
            co_return;
    }
    const QList<Person> candidates = relationCandidates();
    if (candidates.isEmpty()) {
        auto *card = new DialogCard(QStringLiteral("暂无其他联系人可关联"));
        card->setObjectName(QStringLiteral("noCandidatesDialog"));
        auto *icon = new QLabel;
        icon->setPixmap(MaterialIcon::pixmap(u"people", QColor::fromRgba(Theme::kPrimary), 40));
        icon->setAlignment(Qt::AlignCenter);
        card->body()->addWidget(icon);
        auto *text = new QLabel(isNew() ? QStringLiteral("建立人脉关系需要至少两位联系人。\n\n先保存当前联系人，之后可在「人脉图谱」里再添加关系。")
                                        : QStringLiteral("需要至少两位联系人才能建立关系。\n\n请返回联系人列表页，点击右下角 ➕ 添加更多联系人后，再来添加关系。"));
        text->setObjectName(QStringLiteral("dialogMessage"));
        text->setWordWrap(true);
        card->body()->addWidget(text);
        auto *ok = new QPushButton(QStringLiteral("知道了"));
        ok->setObjectName(QStringLiteral("okButton"));
        Theme::setVariant(ok, "text");
        QPushButton *goAdd = nullptr;
        if (!isNew()) {
            goAdd = new QPushButton(QStringLiteral("去添加联系人"));
            goAdd->setObjectName(QStringLiteral("goAddButton"));
            Theme::setVariant(goAdd, "primary");
            card->buttons()->addWidget(goAdd);
        }
        card->buttons()->addWidget(ok);
        ModalOverlay *overlay = ModalOverlay::open(this, card, ModalOverlay::Placement::Dialog);
        connect(ok, &QPushButton::clicked, overlay, [overlay] { overlay->finish(false); });
        if (goAdd)
            connect(goAdd, &QPushButton::clicked, overlay, [overlay] { overlay->finish(true); });
        const QVariant result = co_await overlay->result();
        // Only goAdd finishes with true; an invalid result counts as no. `self` is tested first
        // because the screen may have gone while the dialog was open.
        if (self && result.isValid() && result.toBool())
            close();
        co_return;
    }

    auto *card = new SizedDialogCard(QStringLiteral("添加关系"), 340);
    card->setObjectName(QStringLiteral("addRelationDialog"));
    card->body()->addWidget(caption(QStringLiteral("关联人")));
    auto *person = new DropDownBox;
    person->setObjectName(QStringLiteral("relationPersonCombo"));
    person->setEditable(true);
    // Typing only searches: NoInsert keeps typed text from becoming an entry without a person id,
    // and the completer set up below matches anywhere in the name, so "bc" finds "abcd".
    person->setInsertPolicy(QComboBox::NoInsert);
    person->setMinimumHeight(40);
    for (const Person &p : candidates)
        person->addItem(p.name(), p.id());
    person->completer()->setFilterMode(Qt::MatchContains);
    person->completer()->setCompletionMode(QCompleter::PopupCompletion);
    person->setCurrentIndex(0);
    card->body()->addWidget(person);
    card->body()->addWidget(caption(QStringLiteral("关系类型")));
    auto *type = new DropDownBox;
    type->setObjectName(QStringLiteral("relationTypeCombo"));
    type->setMinimumHeight(40);
    const QStringList types = RelationTypes::all();
    type->addItems(types);
    // indexOf() would give -1 for a missing entry and leave the box without a selection, hence the
    // fallback to the first type.
    type->setCurrentIndex(types.contains(QStringLiteral("朋友")) ? int(types.indexOf(QStringLiteral("朋友"))) : 0);
    card->body()->addWidget(type);
    card->body()->addWidget(caption(QStringLiteral("关系标签（可选）")));
    auto *label = new QLineEdit;
    label->setObjectName(QStringLiteral("relationLabelField"));
    label->setPlaceholderText(QStringLiteral("如：表哥、大学室友、导师"));
    label->setMinimumHeight(40);
    card->body()->addWidget(label);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    Theme::setVariant(cancel, "text");
    auto *confirm = new QPushButton(QStringLiteral("添加"));
    confirm->setObjectName(QStringLiteral("confirmButton"));
    Theme::setVariant(confirm, "primary");
    card->buttons()->addWidget(cancel);
    card->buttons()->addWidget(confirm);
    ModalOverlay *overlay = ModalOverlay::open(this, card, ModalOverlay::Placement::Dialog);
    connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });

    // The chosen person: the entry whose name is typed, when there is one.
    const auto chosenId = [person]() -> QString {
        // findText() without flags needs the full text in the same case, so a half-typed name
        // gives -1, then an empty id, and the confirm handler asks for a choice. The current index
        // is no substitute, since it can still point at the entry selected before the typing.
        const int exact = person->findText(person->currentText());
        if (exact >= 0)
            return person->itemData(exact).toString();
        return QString();
    };
    connect(confirm, &QPushButton::clicked, this, [this, overlay, chosenId, type, label] {
        const QString related = chosenId();
        if (related.isEmpty()) {
            showAppToast(this, QStringLiteral("请选择关联人"), {.error = true});
            return;
        }
        const QString relationType = type->currentText();
        const QString relationLabel = label->text().trimmed();
        // A relation needs the ids of both ends, and this person has none before the save. So it
        // waits in m_pending and the dialog closes without a request.
        if (isNew()) {
            addPendingRelation(related, relationType, relationLabel);
            overlay->finish(true);
            showAppToast(this, QStringLiteral("已添加，保存后生效"), {.success = true});
            return;
        }
        const PeopleServices::Account account = PeopleServices::account();
        if (!account.token || m_personId.isEmpty())
            return;
        // A coroutine lambda without captures: it goes on after this handler has returned, and
        // captures would end with the lambda object, while parameters are kept in the coroutine's
        // own frame. The QPointers turn null if the screen or the overlay is destroyed during the
        // request. Mind the order: label comes before type, as in the createRelation() call,
        // whereas addPendingRelation() takes type first; both are strings, so a swap would
        // compile.
        auto create = [](QPointer<PersonDetailScreen> self, QPointer<ModalOverlay> overlay, PeopleServices::Account account,
                         QString personId, QString related, QString label, QString type) -> QCoro::Task<void> {
            std::exception_ptr failure;
            try {
                PersonService &service = PeopleServices::persons();
                service.token = account.token;
                co_await service.createRelation(personId, related, label, type);
            } catch (...) {
                // Kept for after the block, so that success and failure both pass the check of
                // `self` before anything is shown.
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                // The dialog is left open with its input, so the user can try again.
                showAppToast(self, QStringLiteral("添加失败: ") + AppError::from(failure), {.error = true});
                co_return;
            }
            if (overlay)
                overlay->finish(true);
            showAppToast(self, QStringLiteral("关系已添加"), {.success = true});
            co_await self->loadRelations();
        };
        startDetached(create(QPointer<PersonDetailScreen>(this), QPointer<ModalOverlay>(overlay), account, m_personId,
                             related, relationLabel, relationType),
                      "PersonDetailScreen: create relation");
    });
    // Nothing after this wait touches the screen, so `self` needs no further check.
    co_await overlay->result();
}

// Lists the shown relations with a delete button each and waits until the dialog is closed.
// Deleting acts on the pending list for an unsaved person and on the service for a saved one.
// After a successful delete `fill` builds the rows anew from shownRelations(). The dialog stays
// open meanwhile, so several relations can be removed in a row.
QCoro::Task<void> PersonDetailScreen::showManageRelationsDialog()
{
    QPointer<PersonDetailScreen> self(this);
    const PeopleServices::Account account = PeopleServices::account();
    // Pending relations are held only in memory, so an unsaved person needs neither id nor token
    // here.
    if (!isNew() && (m_personId.isEmpty() || !account.token))
        co_return;
    auto *card = new SizedDialogCard(isNew() ? QStringLiteral("待建立关系") : QStringLiteral("管理关系"), 420);
    card->setObjectName(QStringLiteral("manageRelationsDialog"));
    auto *rowsHost = new QWidget;
    auto *rows = new QVBoxLayout(rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    card->body()->addWidget(rowsHost);
    auto *closeButton = new QPushButton(QStringLiteral("关闭"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    Theme::setVariant(closeButton, "text");
    card->buttons()->addWidget(closeButton);
    ModalOverlay *overlay = ModalOverlay::open(this, card, ModalOverlay::Placement::Dialog);
    connect(closeButton, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });

    // The filler is shared on the heap because a deletion finishes after the handler that started
    // it and then calls the filler again. The delete buttons and running deletions hold shares in
    // it; the function itself keeps only a weak pointer, as a strong one would make it own itself.
    // `host` tells it whether the widget with the rows still exists.
    auto fill = std::make_shared<std::function<void()>>();
    QPointer<QWidget> host(rowsHost);
    std::weak_ptr<std::function<void()>> weakFill = fill;
    *fill = [this, host, weakFill, account] {
        if (!host)
            return;
        auto *rows = static_cast<QVBoxLayout *>(host->layout());
        const std::shared_ptr<std::function<void()>> fill = weakFill.lock();
        if (!fill)
            return;
        clearLayout(rows);
        const QHash<QString, QString> names = namesById();
        for (const Json &relation : shownRelations()) {
            auto *remove = new QToolButton;
            remove->setObjectName(QStringLiteral("relationDelete"));
            remove->setIcon(MaterialIcon::icon(u"delete_outline", QColor::fromRgba(Theme::kError), 18));
            remove->setToolTip(QStringLiteral("删除"));
            remove->setAutoRaise(true);
            rows->addWidget(relationRow(relation, m_personId, names, remove));
            // Copied for the handler, since `relation` refers into a list that changes with each
            // removal or reload.
            const QString id = jStr(member(relation, "id"));
            connect(remove, &QToolButton::clicked, this, [this, id, fill, account] {
                if (isNew()) {
                    removePendingRelation(id);
                    // Refilling clears the row of the very button whose click is being handled, so
                    // it waits for the next turn of the event loop. By then the dialog may have
                    // closed, which leaves the function empty; hence the test.
                    QTimer::singleShot(0, this, [fill] {
                        if (*fill)
                            (*fill)();
                    });
                    return;
                }
                // Without captures for the same reason as in showAddRelationDialog(): what it uses
                // after a suspension has to be a parameter held in its own frame.
                auto drop = [](QPointer<PersonDetailScreen> self, std::shared_ptr<std::function<void()>> fill,
                               PeopleServices::Account account, QString id) -> QCoro::Task<void> {
                    std::exception_ptr failure;
                    try {
                        PersonService &service = PeopleServices::persons();
                        service.token = account.token;
                        co_await service.deleteRelation(id);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!self)
                        co_return;
                    if (failure) {
                        showAppToast(self, QStringLiteral("删除失败: ") + AppError::from(failure), {.error = true});
                        co_return;
                    }
                    showAppToast(self, QStringLiteral("关系已删除"), {.success = true});
                    // The reload comes before the refill, because the filler reads
                    // shownRelations() and could otherwise list the deleted relation again. Screen
                    // and filler are tested once more, as either may have gone during this second
                    // wait.
                    co_await self->loadRelations();
                    if (self && *fill)
                        (*fill)();
                };
                startDetached(drop(QPointer<PersonDetailScreen>(this), fill, account, id),
                              "PersonDetailScreen: delete relation");
            });
        }
        if (shownRelations().empty())
            rows->addWidget(caption(QStringLiteral("暂无关系")));
    };
    (*fill)();
    // The function is emptied only after the dialog has closed. A deletion that finishes later
    // still reloads the relations but no longer refills the rows.
    co_await overlay->result();
    // Break the cycle of the filler holding itself.
    *fill = nullptr;
}
