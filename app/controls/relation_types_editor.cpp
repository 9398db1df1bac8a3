/*
 * A dialog that edits the list of relation types and writes each edit to the provider at once, so
 * closing it has nothing left to save. An edit saves a new list, sets m_changed and calls
 * reloadTypes(), which reads the list back and rebuilds the rows. Renaming also updates the
 * affected persons through the service, one after another. Refusals and results appear in the
 * notice line. The static open() hosts the editor in an overlay and reports whether anything
 * changed.
 */
#include "controls/relation_types_editor.h"

#include "config/theme.h"
#include "controls/app_dialogs.h"
#include "controls/material_icon.h"
#include "controls/modal_overlay.h"
#include "context/app_context.h"
#include "providers/person_provider.h"
#include "providers/relation_types_provider.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "utils/relation_types.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// The coroutine ends with the overlay's result. "完成" delivers it through done(); a dismissed
// dialog gives an invalid result, and the editor is asked instead. Adding a type and then pressing
// Escape therefore still gives true.
QCoro::Task<bool> RelationTypesEditor::open(AppContext &app, QWidget *context, RenameAction onRename)
{
    ModalOverlay *overlay = ModalOverlay::open(
        context, [&] { return new RelationTypesEditor(app, std::move(onRename)); }, ModalOverlay::Placement::Dialog);
    auto *editor = qobject_cast<RelationTypesEditor *>(overlay->content());
    if (!editor) {
        co_await overlay->result(); // it failed to build: the overlay shows why
        co_return false;
    }
    // The editor belongs to the overlay's content and may be gone by the time the result arrives.
    QPointer<RelationTypesEditor> guard(editor);
    bool changed = false;
    // changed is captured by reference into this coroutine's frame, which stays alive while the
    // result is awaited.
    QObject::connect(editor, &RelationTypesEditor::done, overlay, [overlay, &changed](bool c) {
        changed = c;
        overlay->finish(c);
    });
    const QVariant result = co_await overlay->result();
    // Closed another way (Escape, scrim): the changes made still count.
    if (!result.isValid() && guard)
        changed = guard->hasChanged();
    co_return result.isValid() ? result.toBool() : changed;
}

// Builds the fixed parts of the dialog once; only the type rows are rebuilt later. The label, the
// row layout and the input are created without a parent and get their owner when they are placed
// in the layouts below.
RelationTypesEditor::RelationTypesEditor(AppContext &app, RenameAction onRename, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_onRename(std::move(onRename))
    , m_noticeLabel(new QLabel)
    , m_rows(new QVBoxLayout)
    , m_input(new QLineEdit)
{
    setObjectName(QStringLiteral("relationTypesEditor"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#relationTypesEditor { background: white; border-radius: 20px; }"));
    setFixedWidth(400);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("关系类型"));
    setAccessibleName(title->text());
    title->setFont(Theme::font(Theme::kFontHeadline, QFont::Bold));
    column->addWidget(title);
    m_noticeLabel->setObjectName(QStringLiteral("relationTypesNotice"));
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setFont(Theme::font(Theme::kFontCaption));
    Theme::setTextRole(m_noticeLabel, Theme::TextRole::Error);
    // Hidden while there is no notice, so that it takes no room under the title.
    m_noticeLabel->setVisible(false);
    column->addWidget(m_noticeLabel);

    auto *rowsHost = new QWidget;
    rowsHost->setObjectName(QStringLiteral("relationTypesRows"));
    rowsHost->setLayout(m_rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    auto *scroll = new QScrollArea;
    scroll->setWidget(rowsHost);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(300);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);

    auto *addRow = new QHBoxLayout;
    m_input->setObjectName(QStringLiteral("relationTypeInput"));
    m_input->setPlaceholderText(QStringLiteral("新增类型，如：供应商"));
    m_input->setMinimumHeight(40);
    auto *addButton = new QPushButton(QStringLiteral("添加"));
    addButton->setObjectName(QStringLiteral("relationTypeAdd"));
    addButton->setMinimumHeight(40);
    Theme::setVariant(addButton, "primary");
    addRow->addWidget(m_input, 1);
    addRow->addWidget(addButton);
    column->addLayout(addRow);

    auto *buttons = new QHBoxLayout;
    auto *reset = new QPushButton(QStringLiteral("恢复预设"));
    reset->setObjectName(QStringLiteral("relationTypesReset"));
    Theme::setVariant(reset, "text");
    auto *finish = new QPushButton(QStringLiteral("完成"));
    finish->setObjectName(QStringLiteral("relationTypesDone"));
    finish->setMinimumHeight(38);
    Theme::setVariant(finish, "primary");
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(finish);
    column->addLayout(buttons);

    connect(addButton, &QPushButton::clicked, this, [this] { add(m_input->text()); });
    connect(m_input, &QLineEdit::returnPressed, this, [this] { add(m_input->text()); });
    connect(reset, &QPushButton::clicked, this, &RelationTypesEditor::resetToBuiltIn);
    // m_changed is read at the click, not when the connection is made, so it covers the edits made
    // in between.
    connect(finish, &QPushButton::clicked, this, [this] { emit done(m_changed); });
    // Comes last because it fills m_rows, which must already sit in its host widget.
    reloadTypes();
}

QSize RelationTypesEditor::sizeHint() const
{
    // About 400 wide: the overlay sizes its dialog by the hint.
    return {400, QWidget::sizeHint().height()};
}

// Compares the names exactly. Only persons the provider holds now are counted, so the number is as
// current as its list.
int RelationTypesEditor::usageOf(const PersonProvider &persons, const QString &type)
{
    int n = 0;
    for (const Person &p : persons.heldPersons()) {
        if (p.myRelationType() == type)
            ++n;
    }
    return n;
}

bool RelationTypesEditor::save(const QStringList &types)
{
    return m_app.relationTypes().save(types);
}

// Takes the list from the provider instead of trusting the one just passed to save(), so the rows
// show what is really held.
void RelationTypesEditor::reloadTypes()
{
    m_types = m_app.relationTypes().types();
    rebuildRows();
}

void RelationTypesEditor::setNotice(const QString &notice)
{
    m_notice = notice;
    m_noticeLabel->setText(notice);
    m_noticeLabel->setVisible(!notice.isEmpty());
}

// Drops all rows and builds new ones, which also refreshes the usage counts. It must run after
// m_types has been set.
void RelationTypesEditor::rebuildRows()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // A rebuild can start from the click of a button inside one of these rows, so the row
            // must outlive that signal. Hiding it first keeps the old row from showing beside the
            // new ones until it is deleted.
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller. The stretch at the end has an item but no
        // widget, so this stands outside the widget test.
        delete item;
    }
    for (const QString &type : std::as_const(m_types)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("relationTypeRow"));
        // All rows share one object name; this property tells which type a row stands for.
        row->setProperty("relationType", type);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(4, 6, 0, 6);
        auto *icon = new QLabel;
        icon->setPixmap(MaterialIcon::pixmap(relationTypeIcon(type),
                                             relationTypeColor(type, QColor::fromRgba(Theme::kIndigo)), 22));
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new QLabel(type);
        name->setFont(Theme::font(Theme::kFontBody + 1, QFont::DemiBold));
        texts->addWidget(name);
        const int usage = usageOf(m_app.persons(), type);
        // An unused type gets no count line. The same limit decides in remove() whether a type can
        // be deleted.
        if (usage >= 1) {
            auto *count = new QLabel(QStringLiteral("%1 个联系人").arg(usage));
            count->setFont(Theme::font(Theme::kFontSmall));
            Theme::setTextRole(count, Theme::TextRole::Muted);
            texts->addWidget(count);
        }
        h->addLayout(texts, 1);
        auto *renameButton = new QToolButton;
        renameButton->setObjectName(QStringLiteral("relationTypeRename"));
        renameButton->setIcon(MaterialIcon::icon(u"edit", QColor::fromRgba(Theme::kTextMuted), 18));
        renameButton->setToolTip(QStringLiteral("重命名"));
        renameButton->setAutoRaise(true);
        auto *deleteButton = new QToolButton;
        deleteButton->setObjectName(QStringLiteral("relationTypeDelete"));
        deleteButton->setIcon(MaterialIcon::icon(u"delete_outline", QColor::fromRgba(Theme::kError), 18));
        deleteButton->setToolTip(QStringLiteral("删除"));
        deleteButton->setAutoRaise(true);
        h->addWidget(renameButton);
        h->addWidget(deleteButton);
        // The type is captured by value because m_types is replaced on each reload, while the
        // button keeps its own name.
        connect(renameButton, &QToolButton::clicked, this,
                [this, type] { startDetached(rename(type), "RelationTypesEditor: rename"); });
        connect(deleteButton, &QToolButton::clicked, this, [this, type] { remove(type); });
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top of the scroll area.
    m_rows->addStretch();
}

// Spaces around the name are cut before the comparison, so " 供应商 " counts as a duplicate of "供应商".
// Blank text is ignored and leaves an earlier notice standing, while a duplicate sets a notice and
// clears the input.
void RelationTypesEditor::add(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return;
    if (m_types.contains(name)) {
        setNotice(QStringLiteral("已存在同名类型"));
        m_input->clear();
        return;
    }
    save(m_types + QStringList{name});
    m_input->clear();
    m_changed = true;
    setNotice({});
    reloadTypes();
}

// Refuses a type that held persons still use, since they would be left with a type missing from
// the list, and refuses to empty the list. The usage test comes first, so a last type that is in
// use gets the usage notice.
void RelationTypesEditor::remove(const QString &type)
{
    const int usage = usageOf(m_app.persons(), type);
    if (usage >= 1) {
        setNotice(QStringLiteral("有 %1 个联系人在使用「%2」，请先改名或改掉后再删除").arg(usage).arg(type));
        return;
    }
    if (m_types.size() <= 1) {
        setNotice(QStringLiteral("至少保留一个关系类型"));
        return;
    }
    QStringList rest = m_types;
    rest.removeAll(type);
    save(rest);
    m_changed = true;
    setNotice({});
    reloadTypes();
}

// The type is taken by value: the coroutine outlives the click that started it, and the rows may
// be rebuilt while the prompt is open.
QCoro::Task<void> RelationTypesEditor::rename(QString type)
{
    QPointer<RelationTypesEditor> self(this);
    QCoro::Task<std::optional<QString>> asking = showTextPrompt(this, QStringLiteral("保存"), QStringLiteral("新名称"),
                                                                QStringLiteral("重命名自定义类型"), type);
    const std::optional<QString> name = co_await std::move(asking);
    // The editor can be closed while the prompt waits; no name means that the prompt was
    // cancelled.
    if (!self || !name)
        co_return;
    co_await renameTo(type, *name);
}

// Saves the renamed list first, then moves the persons, then reloads them and reports. An empty or
// unchanged name ends it silently, and an existing name is refused, so two types are never merged
// this way.
QCoro::Task<void> RelationTypesEditor::renameTo(QString type, QString newName)
{
    QPointer<RelationTypesEditor> self(this);
    newName = newName.trimmed();
    if (newName.isEmpty() || newName == type)
        co_return;
    if (m_types.contains(newName)) {
        setNotice(QStringLiteral("已存在同名类型：") + newName);
        co_return;
    }
    QStringList renamed = m_types;
    // Replacing the entry in place keeps the type's position in the list. indexOf() gives -1 for a
    // type that is not there, which must not be used as an index.
    const qsizetype at = renamed.indexOf(type);
    if (at >= 0)
        renamed[at] = newName;
    save(renamed);

    int failures = 0;
    // The account and the provider are held in locals, so the steps after each wait do not reach
    // through the editor, which may be gone by then.
    const AppContext::Account account = m_app.account();
    PersonProvider &provider = m_app.persons();
    // The ids are collected before the first wait, because the held list may change while updates
    // are running.
    QStringList movedIds;
    for (const Person &p : provider.heldPersons()) {
        if (p.myRelationType() == type)
            movedIds << p.id();
    }
    // Without a token or without affected persons there is nothing to send, and only the list
    // changes.
    if (account.token && !movedIds.isEmpty()) {
        PersonService &service = m_app.personService();
        for (const QString &id : movedIds) {
            try {
                QCoro::Task<Json> updating = service.updatePerson(id, newName, PersonFields{});
                co_await std::move(updating);
            } catch (const std::exception &) {
                // A failed update is counted and the loop goes on. With three persons and one
                // failure, two are moved and the notice reports 1.
                ++failures;
            }
        }
        // One reload after the loop brings in the new types of all moved persons, so the counts in
        // the rebuilt rows are right.
        co_await provider.loadPersons(account.userId, true);
    }
    // From here on members are used, so the editor must still exist.
    if (!self)
        co_return;
    m_changed = true;
    setNotice(failures > 0 ? QStringLiteral("%1 个联系人迁移失败，请检查网络后重试").arg(failures) : QString());
    reloadTypes();
    // Runs after the reload, so the owner finds the new name already in place when it looks up the
    // types.
    if (m_onRename)
        m_onRename(type, newName);
}

// Puts the built-in types first, in their own order, and then the user's own types. With A and B
// built in and a list of B, X the result is A, B, X: a deleted A returns and X is kept.
void RelationTypesEditor::resetToBuiltIn()
{
    QStringList list = RelationTypes::builtIn();
    for (const QString &t : std::as_const(m_types)) {
        if (!RelationTypes::builtIn().contains(t))
            list << t;
    }
    save(list);
    m_changed = true;
    setNotice(QStringLiteral("已恢复预设关系类型"));
    reloadTypes();
}
