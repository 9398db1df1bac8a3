/*
 * Lets the user tick address book contacts and hands them back as person records. The first show
 * starts loadContacts(), which asks for permission, reads the contacts into m_all and leaves
 * refresh() to choose the page. Searching derives m_shown from m_all, while the ticks live apart
 * in m_selected by identifier and so survive a change of the search. Handlers change this state
 * first and then call refresh(), which brings the widgets in line with it. confirm() stores the
 * result in a shared slot that pick() reads after the screen has closed.
 */
#include "screens/people/contacts_picker_screen.h"

#include "controls/app_buttons.h"
#include "controls/page_column.h"
#include "controls/page_width.h"

#include "config/theme.h"
#include "controls/busy_indicator.h"
#include "controls/material_icon.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "controls/search_field.h"
#include "screens/people/contacts_picker_model.h"
#include "services/fire_and_forget.h"
#include "services/native_contacts_service.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The stretches above and below keep the content in the middle at any height. The layout makes the
// page the parent of the widgets passed in, so the caller does not delete them; `icon` and `extra`
// may be null.
QWidget *centred(QWidget *icon, QLabel *text, QWidget *extra = nullptr)
{
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->addStretch();
    if (icon)
        col->addWidget(icon, 0, Qt::AlignHCenter);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(Theme::font(Theme::kFontBody));
    Theme::setTextRole(text, Theme::TextRole::Secondary);
    col->addWidget(text);
    if (extra)
        col->addWidget(extra, 0, Qt::AlignHCenter);
    col->addStretch();
    return page;
}

QLabel *iconLabel(const QString &name, QRgb color)
{
    auto *label = new QLabel;
    label->setPixmap(MaterialIcon::pixmap(name, QColor::fromRgba(color), 56));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

QCoro::Task<ContactsPickerScreen::Result> ContactsPickerScreen::pick(QWidget *context, QSet<QString> existingNames,
                                                                     NativeContactsService *service)
{
    // Without a page stack there is nowhere to show the screen, which gives the same empty result
    // as going back.
    PageStack *stack = PageStack::of(context);
    if (!stack)
        co_return std::nullopt;
    auto *screen = new ContactsPickerScreen(std::move(existingNames), service);
    // The slot is shared and fetched before the wait, so it can be read afterwards even if the
    // screen is already deleted. It stays empty unless confirm() filled it.
    const std::shared_ptr<Result> slot = screen->resultSlot();
    co_await stack->pushAndWait(screen, QStringLiteral("/contacts/pick"));
    co_return *slot;
}

// A service passed in stays the caller's and must outlive the screen; with null the screen creates
// and owns one. m_service reads m_ownService, so it has to be declared after it, as members are
// initialised in declaration order.
ContactsPickerScreen::ContactsPickerScreen(QSet<QString> existingNames, NativeContactsService *service,
                                           QWidget *parent)
    : QWidget(parent)
    , m_names(std::move(existingNames))
    , m_ownService(service ? nullptr : std::make_unique<NativeContactsService>())
    , m_service(service ? service : m_ownService.get())
    , m_result(std::make_shared<Result>())
    , m_bar(new PageTitleBar(QStringLiteral("从通讯录导入")))
    , m_model(new ContactsPickerModel(this))
{
    setObjectName(QStringLiteral("contactsPickerScreen"));
    m_names.remove(QString()); // a contact without a name is never "imported" by an empty name

    QVBoxLayout *column = PageColumn::fill(this, Qt::white);
    m_selectAll = new QToolButton;
    m_selectAll->setObjectName(QStringLiteral("contactsSelectAll"));
    m_selectAll->setCursor(Qt::PointingHandCursor);
    m_selectAll->setFont(Theme::font(Theme::kFontBody + 1, QFont::DemiBold));
    m_selectAll->setAutoRaise(true);
    Theme::setTextRole(m_selectAll, Theme::TextRole::Accent);
    m_bar->addAction(m_selectAll);
    column->addWidget(m_bar);

    m_body = new QStackedWidget;
    auto *spinner = new BusyIndicator(32);
    m_loadingPage = centred(spinner, new QLabel(QStringLiteral("正在读取通讯录...")));
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("contactsError"));
    m_errorButton = AppButtons::variant(QString(), "primary", QStringLiteral("contactsErrorButton"));
    m_errorButton->setMinimumHeight(40);
    m_errorPage = centred(iconLabel(QStringLiteral("error_outline"), Theme::kError), m_errorLabel, m_errorButton);
    m_emptyLabel = new QLabel;
    m_emptyLabel->setObjectName(QStringLiteral("contactsEmpty"));
    m_emptyPage = centred(iconLabel(QStringLiteral("people"), Theme::kTextMuted), m_emptyLabel);

    m_listPage = new QWidget;
    auto *listCol = new QVBoxLayout(m_listPage);
    PageWidth::apply(m_listPage, listCol, {.top = 8, .bottom = 0, .padded = false});
    listCol->setSpacing(6);
    m_search = new SearchField(QStringLiteral("contactsSearchField"), QStringLiteral("搜索联系人..."));
    m_search->setMinimumHeight(42);
    auto *searchWrap = new QWidget;
    auto *searchRow = new QVBoxLayout(searchWrap);
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(m_search);
    listCol->addWidget(searchWrap);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("contactsSelectedCount"));
    m_count->setFont(Theme::font(Theme::kFontCaption));
    m_count->setContentsMargins(20, 0, 0, 0);
    Theme::setTextRole(m_count, Theme::TextRole::Accent);
    listCol->addWidget(m_count);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("contactsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ContactsPickerDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The view's own selection is off because the ticks are kept in m_selected; a second selection
    // would only compete with them.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Spares the view from measuring each row of a long address book; it holds only while the
    // delegate returns one height for all rows.
    m_list->setUniformItemSizes(true);
    m_listStack = new QStackedWidget;
    m_noMatchLabel = new QLabel(QStringLiteral("未找到匹配的联系人"));
    m_noMatchLabel->setObjectName(QStringLiteral("contactsNoMatch"));
    m_noMatchPage = centred(iconLabel(QStringLiteral("people"), Theme::kTextMuted), m_noMatchLabel);
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_noMatchPage);
    listCol->addWidget(m_listStack, 1);

    m_body->addWidget(m_loadingPage);
    m_body->addWidget(m_errorPage);
    m_body->addWidget(m_emptyPage);
    m_body->addWidget(m_listPage);
    column->addWidget(m_body, 1);

    m_import = AppButtons::variant(QString(), "primary", QStringLiteral("contactsImportButton"));
    m_import->setMinimumHeight(48);
    auto *bottom = new QWidget;
    auto *bottomRow = new QVBoxLayout(bottom);
    PageWidth::apply(bottom, bottomRow, {.top = 8, .bottom = 16});
    bottomRow->addWidget(m_import);
    column->addWidget(bottom);
    m_import->setProperty("bottomBar", true);

    connect(m_selectAll, &QToolButton::clicked, this, &ContactsPickerScreen::selectAll);
    connect(m_search, &QLineEdit::textChanged, this, &ContactsPickerScreen::filterContacts);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            toggleSelection(m_model->contactAt(index.row()));
    });
    // Keyboard: Down from the search field goes into the list; there the
    // arrows move, Space or Enter ticks the current contact.
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setAccessibleName(QStringLiteral("通讯录联系人"));
    // Both widgets report their keys to this screen's eventFilter(), which tells them apart by
    // `watched`.
    m_list->installEventFilter(this);
    m_search->installEventFilter(this);
    connect(m_import, &QPushButton::clicked, this, &ContactsPickerScreen::confirm);
    connect(m_errorButton, &QPushButton::clicked, this,
            [this] { startDetached(onErrorButton(), "ContactsPickerScreen: error action"); });
    // Gives the buttons created without a text their labels and hides the import bar, as nothing
    // is ticked yet.
    refresh();
}

ContactsPickerScreen::~ContactsPickerScreen() = default;

bool ContactsPickerScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // With no rows the key goes on to the field, so the focus does not move into an empty list. An
    // existing current row is kept; otherwise the first one becomes current, so that Space has
    // something to tick.
    if (watched == m_search && key == Qt::Key_Down && m_model->rowCount() > 0) {
        m_list->setFocus(Qt::TabFocusReason);
        if (!m_list->currentIndex().isValid())
            m_list->setCurrentIndex(m_model->index(0, 0));
        return true;
    }
    if (watched == m_list && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid())
            toggleSelection(m_model->contactAt(current.row()));
        // Consumed even without a current row, so the list does not act on these keys as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContactsPickerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it comes back into view; the flag keeps that from
    // loading again.
    if (m_started)
        return;
    m_started = true;
    // Waits for the next turn of the event loop, so the show event is finished before loading
    // starts. The timer is tied to this screen and does not fire once it is deleted.
    QTimer::singleShot(0, this, [this] { startDetached(loadContacts(), "ContactsPickerScreen: load"); });
}

// Used for the first load and for each retry, so it clears the earlier error before it starts. The
// user can close the screen during either wait, hence the check of `self` after each one before a
// member is touched.
QCoro::Task<void> ContactsPickerScreen::loadContacts()
{
    QPointer<ContactsPickerScreen> self(this);
    m_loading = true;
    m_error.reset();
    m_settingsNeeded = false;
    refresh();
    NativeContactsService *service = m_service;
    const ContactsPermissionStatus status = co_await service->requestPermission();
    if (!self)
        co_return;
    if (status == ContactsPermissionStatus::Granted || status == ContactsPermissionStatus::Limited) {
        // Tells a failed read from an empty address book: after an exception it holds no value and
        // leads to the error page, while an empty list is a value and leads to the empty page.
        std::optional<QList<Contact>> contacts;
        try {
            contacts = co_await service->getContacts();
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
        m_loading = false;
        if (contacts) {
            m_all = *contacts;
            m_shown = *contacts;
            m_shownDirty = true;
            // The field may already hold text when contacts arrive, so the fresh list is narrowed
            // to it at once.
            if (!m_search->text().isEmpty())
                filterContacts(m_search->text());
        } else {
            m_error = QStringLiteral("读取通讯录失败，请重试");
        }
    } else {
        m_loading = false;
        // In these two states asking again would not help, so the error button leads to the system
        // settings; other refusals offer a retry.
        m_settingsNeeded = status == ContactsPermissionStatus::PermanentlyDenied
                           || status == ContactsPermissionStatus::Restricted;
        m_error = m_settingsNeeded ? QStringLiteral("通讯录权限已被拒绝，请到系统设置里开启")
                                   : QStringLiteral("需要通讯录权限才能导入联系人");
    }
    refresh();
}

QCoro::Task<void> ContactsPickerScreen::onErrorButton()
{
    QPointer<ContactsPickerScreen> self(this);
    // m_settingsNeeded still describes the last failed load here; loadContacts() resets it. After
    // the settings call the load runs again in full, permission request included, so a permission
    // granted meanwhile is picked up.
    if (m_settingsNeeded) {
        NativeContactsService *service = m_service;
        co_await service->openSettings();
        if (!self)
            co_return;
    }
    co_await loadContacts();
}

// Always starts from m_all, so deleting a letter brings contacts back. Matches the name or the
// first phone, the same number the row shows; a match in a second phone would look unexplained.
// The ticks are not touched.
void ContactsPickerScreen::filterContacts(const QString &text)
{
    m_shownDirty = true;
    if (text.isEmpty()) {
        m_shown = m_all;
    } else {
        m_shown.clear();
        for (const Contact &c : std::as_const(m_all)) {
            if (c.displayName.contains(text, Qt::CaseInsensitive)
                || (!c.phones.isEmpty() && c.phones.first().contains(text, Qt::CaseInsensitive)))
                m_shown.append(c);
        }
    }
    refresh();
}

// `contact` may refer to an element of the model's own list, which refresh() can replace, so it is
// not read after that call.
void ContactsPickerScreen::toggleSelection(const Contact &contact)
{
    if (contact.identifier.isEmpty() || isImported(contact))
        return;
    // remove() reports whether the id was there, which makes it both the test and the untick. The
    // set and the order list have to change together so that they hold the same ids.
    if (m_selected.remove(contact.identifier)) {
        m_selectedOrder.removeAll(contact.identifier);
    } else {
        m_selected.insert(contact.identifier);
        m_selectedOrder.append(contact.identifier);
    }
    // The model reads m_selected through a pointer and cannot notice the change by itself.
    m_model->selectionChanged();
    refresh();
}

// Works on the shown contacts that can be ticked; ticks hidden by the search stay as they are. If
// all candidates are ticked it unticks them, else it adds the missing ones: with A, B and C shown
// and A ticked, the first click adds B and C, the next removes all three. With no candidates the
// loop does nothing.
void ContactsPickerScreen::selectAll()
{
    QList<QString> candidates;
    for (const Contact &c : std::as_const(m_shown)) {
        if (!c.identifier.isEmpty() && !isImported(c))
            candidates.append(c.identifier);
    }
    const bool allHeld = std::all_of(candidates.begin(), candidates.end(),
                                     [this](const QString &id) { return m_selected.contains(id); });
    for (const QString &id : candidates) {
        if (allHeld) {
            m_selected.remove(id);
            m_selectedOrder.removeAll(id);
        } else if (!m_selected.contains(id)) {
            m_selected.insert(id);
            m_selectedOrder.append(id);
        }
    }
    m_model->selectionChanged();
    refresh();
}

// Walks m_all rather than m_shown, so ticked contacts hidden by the search are included. The
// result follows the address book, not the order of ticking: C ticked before A still gives A, C.
std::vector<Json> ContactsPickerScreen::chosenPersons() const
{
    std::vector<Json> out;
    for (const Contact &c : m_all) {
        if (!c.identifier.isEmpty() && m_selected.contains(c.identifier))
            out.push_back(NativeContactsService::contactToPersonMap(c));
    }
    return out;
}

void ContactsPickerScreen::confirm()
{
    // An empty selection must not fill the slot: the caller would get an empty list instead of no
    // result.
    if (m_selected.isEmpty())
        return;
    *m_result = chosenPersons();
    // The result is stored before this, because closing the screen lets pick() go on and read the
    // slot.
    if (PageStack *stack = PageStack::of(this); stack && stack->holds(this))
        stack->pop();
}

// The one place that turns the state into what is visible. It can be called at any time and as
// often as needed, since it only derives from the members and the search text.
void ContactsPickerScreen::refresh()
{
    const int shown = int(m_shown.size());
    const int selectedTotal = int(m_selected.size());
    m_selectAll->setVisible(!m_loading && !m_error && shown > 0);
    m_selectAll->setText(selectedTotal == shown ? QStringLiteral("取消全选") : QStringLiteral("全选"));

    // The order decides: loading hides an earlier error, and an error hides contacts left from an
    // earlier load.
    if (m_loading) {
        m_body->setCurrentWidget(m_loadingPage);
    } else if (m_error) {
        m_errorLabel->setText(*m_error);
        m_errorButton->setText(m_settingsNeeded ? QStringLiteral("打开设置") : QStringLiteral("重试"));
        m_errorButton->setIcon(m_settingsNeeded ? MaterialIcon::icon(u"settings", Qt::white, 18) : QIcon());
        m_body->setCurrentWidget(m_errorPage);
    } else if (shown == 0 && m_search->text().isEmpty()) {
        m_emptyLabel->setText(QStringLiteral("通讯录为空"));
        m_body->setCurrentWidget(m_emptyPage);
    } else {
        // A search without matches keeps the field on screen so that it can
        // be emptied again.
        m_body->setCurrentWidget(m_listPage);
        m_listStack->setCurrentWidget(shown == 0 ? m_noMatchPage : static_cast<QWidget *>(m_list));
    }
    // The model is reset only when m_shown has changed. A tick also ends up here, and a reset for
    // it would drop the list's current row and break keyboard use.
    if (m_shownDirty) {
        m_shownDirty = false;
        m_model->setContacts(m_shown, &m_names, &m_selected);
    }
    m_count->setVisible(selectedTotal > 0 && !m_loading && !m_error);
    m_count->setText(QStringLiteral("已选择 %1 / %2 人").arg(selectedTotal).arg(shown));
    // Hides the whole bar, the button's parent, so that its margins take no room while nothing is
    // ticked.
    m_import->parentWidget()->setVisible(selectedTotal > 0);
    m_import->setText(QStringLiteral("导入 %1 人").arg(selectedTotal));
}
