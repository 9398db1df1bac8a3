/*
 * Shows the signed-in user's card and menu, and runs the actions behind the rows. The screen keeps
 * its own copies of the user record and the device list; load() and the provider's change signal
 * update them, and refresh() carries them into the widgets. Actions that wait are coroutines
 * started with startDetached(), and the user may leave during a wait, so they hold guarded
 * pointers and test them before touching the screen again. m_busy is shared by the code request
 * and the account deletion, so that they don't overlap, and it also holds back the update check.
 */
#include "screens/profile/profile_screen.h"

#include "controls/startup_trace.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "config/ui_config.h"
#include "controls/app_toast.h"
#include "controls/avatar_view.h"
#include "controls/choice_dialog.h"
#include "controls/modal_overlay.h"
#include "controls/page_stack.h"
#include "controls/page_width.h"
#include "controls/sms_countdown.h"
#include "providers/auth_provider.h"
#include "screens/profile/change_password_screen.h"
#include "screens/profile/devices_sheet.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/feedback_sheet.h"
#include "screens/profile/phone_verification_dialog.h"
#include "screens/profile/privacy_policy_screen.h"
#include "screens/profile/profile_page.h"
#include "screens/profile/profile_menu_row.h"
#include "context/profile_seams.h"
#include "screens/profile/profile_user.h"
#include "services/auth_service.h"
#include "services/fire_and_forget.h"
#include "utils/api_error.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Wider than the 720 of ProfilePage::kColumnMaxWidth; this screen builds its own column and
// doesn't derive from that class.
constexpr int kColumnMaxWidth = 760;

// One line of plain text, elided at its end when it does not fit.
class OneLineLabel : public QWidget {
public:
    OneLineLabel(const QFont &font, QColor color) : m_color(color)
    {
        // Stored in the widget so that fontMetrics() in paintEvent() measures with the font that
        // is drawn.
        setFont(font);
        // The width of the text is ignored in the layout, so a long bio is elided instead of
        // widening the card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font).height() + 2);
    }
    void setText(const QString &text)
    {
        m_text = text;
        // The tooltip carries the full text, which may be cut off in the label.
        setToolTip(text);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(m_color);
        // Line breaks become spaces in a copy for drawing, so a bio of several lines fits in one;
        // m_text keeps the original.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                            Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QColor m_color;
};

// A white rounded card.
class Card : public QWidget {
public:
    explicit Card(const QString &objectName) { setObjectName(objectName); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Moving the edges in by half a pixel puts the 1 pixel border on whole pixels and keeps it
        // inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::kCardRadius, Theme::kCardRadius);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(QColor::fromRgba(Theme::kBorder), 1));
        p.drawPath(path);
    }
};

QString userName(const std::optional<Json> &user, const char *key)
{
    // A missing value and one made of blanks look the same to the user: both show the placeholder.
    const QString text = ProfileUser::text(user, key).trimmed();
    return text.isEmpty() ? QStringLiteral("未设置") : text;
}

} // namespace

// The order matters: buildCard() and buildMenu() create the widgets and rows that refresh() uses
// without checking for null, so they have to run before it. The countdown belongs to the screen,
// so it goes on when a verification dialog closes and a new one opens.
ProfileScreen::ProfileScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_countdown(new SmsCountdown(this))
{
    setObjectName(QStringLiteral("profileScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(Theme::kPageBackground));
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setAccessibleName(QStringLiteral("我的"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("profilePage"));
    page->setStyleSheet(QStringLiteral("#profilePage { background: #F5F7FA; }"));
    auto *v = new QVBoxLayout(page);
    v->setSpacing(14);
    PageWidth::apply(page, v, {.top = 20, .bottom = 28, .limit = kColumnMaxWidth});
    auto *title = new QLabel(QStringLiteral("我的"));
    title->setObjectName(QStringLiteral("profileTitle"));
    title->setFont(Theme::font(Theme::kFontDisplay, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #1F2329;"));
    v->addWidget(title);
    v->addWidget(buildCard());
    v->addWidget(buildMenu());

    auto *signOutButton = new QPushButton(QStringLiteral("退出登录"));
    signOutButton->setObjectName(QStringLiteral("signOutButton"));
    signOutButton->setCursor(Qt::PointingHandCursor);
    signOutButton->setMinimumHeight(46);
    signOutButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: #E53935; background: white; border: 1px solid #E53935; border-radius: 12px;"
        " font-size: 15px; font-weight: 600; }"
        "QPushButton:hover { background: rgba(229, 57, 53, 0.06); }"
        "QPushButton:focus { border-width: 2px; }"));
    connect(signOutButton, &QPushButton::clicked, this,
            [this] { startDetached(signOut(), "ProfileScreen: sign out"); });
    v->addWidget(signOutButton);
    v->addStretch(1);
    scroll->setWidget(page);

    auto *reload = new QAction(this);
    reload->setShortcut(Qt::Key_F5);
    // The shortcut works while the focus is on this screen or one of its children, so F5 elsewhere
    // in the window doesn't reload it.
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QAction::triggered, this, [this] { startDetached(load(), "ProfileScreen: reload"); });
    addAction(reload);

    if (AuthProvider *auth = &m_context.auth()) {
        // Shows the user the provider already holds, before the first request has been answered.
        m_profile = auth->user();
        // Other screens refresh the user (an avatar upload, a saved profile).
        connect(auth, &AuthProvider::changed, this, [this, auth] {
            // An empty user, as after a sign-out, is ignored; the last record stays on show until
            // the screen goes.
            if (const std::optional<Json> user = auth->user()) {
                m_profile = user;
                refresh();
            }
        });
    }
    refresh();
}

ProfileScreen::~ProfileScreen() = default;

QString ProfileScreen::devicesSubtitle(int count)
{
    // For example 0 gives "暂无设备" and 3 gives "3 台设备".
    return count == 0 ? QStringLiteral("暂无设备") : QString::number(count) + QStringLiteral(" 台设备");
}

QString ProfileScreen::versionSubtitle()
{
    return QStringLiteral("v") + ProfileSeams::programVersion() + QStringLiteral("（点击检查更新）");
}

QWidget *ProfileScreen::buildCard()
{
    auto *card = new Card(QStringLiteral("profileCard"));
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(20, 20, 20, 20);
    h->setSpacing(16);
    m_avatar = new AvatarView(m_context.avatars(), 64);
    m_avatar->setObjectName(QStringLiteral("profileAvatar"));
    h->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch(1);
    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(Theme::font(20, QFont::Bold));
    m_name->setStyleSheet(QStringLiteral("color: #1F2329;"));
    // A long nickname must not set the card's minimum width.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_name);
    auto *bio = new OneLineLabel(Theme::font(Theme::kFontBody), QColor::fromRgba(Theme::kTextMuted));
    bio->setObjectName(QStringLiteral("profileBio"));
    m_bio = bio;
    texts->addWidget(bio);
    texts->addStretch(1);
    h->addLayout(texts, 1);
    return card;
}

// The title is both the visible text and the key under which the row is stored in m_rows. Other
// methods fetch rows by the same literal, so a title has to be changed in all these places
// together; a lookup with an unknown key yields a null pointer.
void ProfileScreen::addRow(QWidget *menu, const QString &icon, const QString &title, std::function<void()> action)
{
    auto *row = new ProfileMenuRow(icon, title);
    row->setObjectName(QStringLiteral("menuRow"));
    // The screen is the context object, so the action is disconnected when the screen is
    // destroyed.
    connect(row, &ProfileMenuRow::clicked, this, std::move(action));
    menu->layout()->addWidget(row);
    m_rows.insert(title, row);
}

QWidget *ProfileScreen::buildMenu()
{
    auto *menu = new Card(QStringLiteral("profileMenu"));
    auto *v = new QVBoxLayout(menu);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(2);
    addRow(menu, QStringLiteral("edit"), QStringLiteral("编辑资料"),
           [this] { startDetached(openEditProfile(), "ProfileScreen: edit profile"); });
    addRow(menu, QStringLiteral("lock_outline"), QStringLiteral("修改密码"),
           [this] { startDetached(openChangePassword(), "ProfileScreen: change password"); });
    addRow(menu, QStringLiteral("school"), QStringLiteral("操作引导"), [this] { openGuideCentre(); });
    addRow(menu, QStringLiteral("feedback"), QStringLiteral("意见反馈"),
           [this] { startDetached(openFeedback(), "ProfileScreen: feedback"); });
    addRow(menu, QStringLiteral("devices"), QStringLiteral("登录设备"),
           [this] { startDetached(openDevices(), "ProfileScreen: devices"); });
    addRow(menu, QStringLiteral("security"), QStringLiteral("隐私政策"), [this] { openPrivacyPolicy(); });
    addRow(menu, QStringLiteral("info_outline"), QStringLiteral("版本"),
           [this] { startDetached(checkForUpdate(), "ProfileScreen: version check"); });
    addRow(menu, QStringLiteral("delete_forever"), QStringLiteral("注销账户"),
           [this] { startDetached(deleteAccount(), "ProfileScreen: delete account"); });
    m_rows.value(QStringLiteral("操作引导"))->setSubtitle(QStringLiteral("主流程上手 · 分模块重看"));
    m_rows.value(QStringLiteral("意见反馈"))->setSubtitle(QStringLiteral("功能建议 · Bug 上报"));
    m_rows.value(QStringLiteral("版本"))->setSubtitle(versionSubtitle());
    m_rows.value(QStringLiteral("注销账户"))->setDanger(true);
    return menu;
}

// Brings the widgets in line with m_profile, m_devices, m_busy and the hooks in the context. It
// sends no request and can be called repeatedly; code that changes one of these values calls it
// afterwards to make the change visible.
void ProfileScreen::refresh()
{
    m_name->setText(userName(m_profile, "nickname"));
    // The cast relies on buildCard() having stored a OneLineLabel in m_bio; another widget type
    // there would break it.
    static_cast<OneLineLabel *>(m_bio)->setText(userName(m_profile, "bio"));
    m_avatar->setAvatar(ProfileUser::avatarUrl(m_context.authService().baseUrl(), ProfileUser::avatarPath(m_profile)), ProfileUser::letterName(m_profile));
    m_rows.value(QStringLiteral("登录设备"))->setSubtitle(devicesSubtitle(int(m_devices.size())));

    const ProfileSeams::Openers &seams = m_context.profileSeams();
    ProfileMenuRow *guide = m_rows.value(QStringLiteral("操作引导"));
    // The row is usable only if a hook is set; otherwise it is disabled and the tooltip gives the
    // reason. The version row below follows the same rule.
    guide->setEnabled(bool(seams.openGuideCentre));
    guide->setToolTip(seams.openGuideCentre ? QString() : ProfileSeams::kGuidePending);
    ProfileMenuRow *version = m_rows.value(QStringLiteral("版本"));
    version->setEnabled(bool(seams.checkForUpdate));
    version->setToolTip(seams.checkForUpdate ? QString() : ProfileSeams::kVersionPending);
    // The row is greyed out during a deletion, and the refresh() that follows the clearing of
    // m_busy enables it again.
    m_rows.value(QStringLiteral("注销账户"))->setEnabled(!m_busy);
}

void ProfileScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    StartupTrace::markAfterPaint(this, "profile-shown");
    // Later shows, such as coming back from another page, redraw from the stored data without a
    // new request.
    if (m_started)
        return;
    // Set before the timer fires, so a second show event in between can't queue another load.
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { startDetached(load(), "ProfileScreen: load"); });
}

QCoro::Task<void> ProfileScreen::load()
{
    QPointer<ProfileScreen> self(this);
    AuthProvider *auth = &m_context.auth();
    if (!auth || !auth->isLoggedIn())
        co_return;
    AuthService &service = m_context.authService();
    // Both at the same time; each is awaited to its end.
    QCoro::Task<std::optional<Json>> userTask = auth->getCurrentUser();
    // QCoro tasks start running when they are called, so this request is under way before the
    // first one is awaited, and the wait is about as long as the slower of the two.
    QCoro::Task<std::optional<QList<Json>>> devicesTask = service.getDevices();
    const std::optional<Json> user = co_await std::move(userTask);
    const std::optional<QList<Json>> devices = co_await std::move(devicesTask);
    // The screen may have been destroyed during either wait.
    if (!self)
        co_return;
    // An empty result leaves the old record in place, so a failed request doesn't blank the card.
    if (user)
        m_profile = user;
    // No list keeps the old devices, whereas an empty list replaces them and the row then reads
    // "暂无设备".
    if (devices)
        m_devices = *devices;
    refresh();
}

QCoro::Task<void> ProfileScreen::openEditProfile()
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    QPointer<ProfileScreen> self(this);
    // The editor gets a Json object in any case: with no user loaded it starts from an empty one.
    auto *editor = new EditProfileScreen(m_context, m_profile.value_or(Json::object()));
    QCoro::Task<void> shown = stack->pushAndWait(editor, QStringLiteral("/profile/edit"));
    co_await std::move(shown);
    // Reloads after the editor has closed, whether or not anything was saved, since the page
    // reports no outcome.
    if (self)
        co_await load();
}

QCoro::Task<void> ProfileScreen::openChangePassword()
{
    if (PageStack *stack = PageStack::of(this))
        stack->push(new ChangePasswordScreen(m_context), QStringLiteral("/profile/password"));
    co_return;
}

void ProfileScreen::openPrivacyPolicy()
{
    if (PageStack *stack = PageStack::of(this))
        stack->push(new PrivacyPolicyScreen, QStringLiteral("/profile/privacy"));
}

void ProfileScreen::openGuideCentre()
{
    if (const auto &open = m_context.profileSeams().openGuideCentre)
        open(this);
}

QCoro::Task<void> ProfileScreen::openFeedback()
{
    ModalOverlay *overlay = ModalOverlay::open(
        this, [this] { return new FeedbackSheet(m_context); }, ModalOverlay::Placement::Sheet);
    // The cast gives null when the overlay's content is not the sheet, and the focus is then left
    // alone.
    if (auto *sheet = qobject_cast<FeedbackSheet *>(overlay->content()))
        sheet->contentEdit()->setFocus();
    co_await overlay->result();
}

QCoro::Task<void> ProfileScreen::openDevices()
{
    AuthProvider *auth = &m_context.auth();
    // With no known device id the sheet gets an empty string.
    const QString current = auth ? auth->currentDeviceId().value_or(QString()) : QString();
    ModalOverlay *overlay = ModalOverlay::open(
        this, [&] { return new DevicesSheet(m_devices, current); }, ModalOverlay::Placement::Sheet);
    auto *sheet = qobject_cast<DevicesSheet *>(overlay->content());
    if (!sheet) {
        co_await overlay->result(); // it failed to build: the overlay shows why
        co_return;
    }
    // The handler can run on after the sheet has closed, so it carries a guarded pointer instead
    // of a raw one.
    QPointer<DevicesSheet> guarded(sheet);
    connect(sheet, &DevicesSheet::deactivateRequested, this, [this, guarded](const QString &id, const QString &title) {
        startDetached(deactivate(guarded, id, title), "ProfileScreen: deactivate device");
    });
    co_await overlay->result();
}

// Asks first, then deactivates one device and updates the local list. The parameters are taken by
// value because the coroutine outlives the signal that started it, and references to the signal's
// arguments could dangle after the first wait.
QCoro::Task<void> ProfileScreen::deactivate(QPointer<DevicesSheet> sheet, QString id, QString title)
{
    QPointer<ProfileScreen> self(this);
    ChoiceDialogSpec spec;
    spec.title = QStringLiteral("注销设备");
    spec.message = QStringLiteral("确定要注销 \"") + title + QStringLiteral("\" 吗？注销后该设备将无法同步数据。");
    spec.confirmLabel = QStringLiteral("注销");
    const bool confirmed = co_await showChoiceDialog(this, spec);
    if (!self || !confirmed)
        co_return;
    AuthService &service = m_context.authService();
    // The sheet may have closed while the question was open; the request goes ahead without it.
    if (sheet)
        sheet->setDeactivating(id, true);
    const bool ok = co_await service.deactivateDevice(id);
    if (!self)
        co_return;
    // On failure the row's busy state is taken back so the user can try again, and the device
    // stays in the list.
    if (!ok) {
        if (sheet)
            sheet->setDeactivating(id, false);
        showAppToast(this, QStringLiteral("注销设备失败，请稍后重试"), {.error = true});
        co_return;
    }
    // The device is dropped from the local copy, which saves a new request. Entries that are not
    // objects or have no id don't match and are kept.
    m_devices.removeIf([&id](const Json &device) {
        return device.is_object() && device.contains("id") && jStr(device["id"]) == id;
    });
    refresh();
    if (sheet) {
        sheet->removeDevice(id);
        // The overlay is looked up from the sheet, so this closes the sheet that asked, and
        // openDevices() resumes from its wait.
        if (ModalOverlay *overlay = ModalOverlay::of(sheet))
            overlay->finish(true);
    }
    showAppToast(this, QStringLiteral("已注销设备：") + title, {.success = true});
}

QCoro::Task<void> ProfileScreen::checkForUpdate()
{
    const ProfileSeams::Openers &seams = m_context.profileSeams();
    // A second check of the hook the row depends on, because the method can be entered without a
    // click on it.
    if (!seams.checkForUpdate || m_busy)
        co_return;
    QPointer<ProfileScreen> self(this);
    std::optional<ProfileSeams::UpdateCheck> result;
    // The exception is stored and handled below, so that the test of self comes first and all
    // outcomes are reported in one place.
    std::exception_ptr failure;
    try {
        auto checking = seams.checkForUpdate();
        result = co_await std::move(checking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The order of the cases counts: the result may be read only once an exception and an empty
    // result have been ruled out.
    if (failure) {
        showAppToast(this, QStringLiteral("检查更新失败：") + AppError::from(failure), {.error = true});
    } else if (!result) {
        showAppToast(this, QStringLiteral("检查更新失败，请稍后重试"), {.error = true});
    } else if (!result->hasUpdate && !result->forced) {
        // Both flags must be false for this message; with hasUpdate false but forced true the
        // dialog is shown instead.
        showAppToast(this, QStringLiteral("已是最新版本 v") + ProfileSeams::programVersion(), {.success = true});
    } else if (seams.showUpdateDialog) {
        seams.showUpdateDialog(this, *result);
    }
}

QCoro::Task<void> ProfileScreen::signOut()
{
    QPointer<ProfileScreen> self(this);
    ChoiceDialogSpec spec;
    spec.title = QStringLiteral("退出登录");
    spec.message = QStringLiteral("确定要退出登录吗？");
    spec.confirmLabel = QStringLiteral("退出");
    const bool confirmed = co_await showChoiceDialog(this, spec);
    if (!self || !confirmed)
        co_return;
    AuthProvider *auth = &m_context.auth();
    if (!auth)
        co_return;
    // Looked up before the logout, because the screen may be removed during it and could then no
    // longer find its stack. After the wait only locals are used.
    QPointer<PageStack> stack(PageStack::of(this));
    co_await auth->logout();
    ProfilePage::showLoginScreen(stack);
}

// Chooses the way to delete the account: with a phone number on record the user has to enter an
// SMS code, without one a confirmation is enough. The dialog only emits signals, which are
// connected here to the coroutines doing the work; this method itself then waits until the overlay
// closes.
QCoro::Task<void> ProfileScreen::deleteAccount()
{
    if (m_busy)
        co_return;
    const QString phone = ProfileUser::text(m_profile, "phone").trimmed();
    if (phone.isEmpty()) {
        co_await deleteWithoutPhone();
        co_return;
    }
    // Passing the screen's countdown means that closing and reopening the dialog doesn't restart
    // the waiting time.
    ModalOverlay *overlay = ModalOverlay::open(
        this, [&] { return new PhoneVerificationDialog(phone, m_countdown); }, ModalOverlay::Placement::Dialog);
    auto *dialog = qobject_cast<PhoneVerificationDialog *>(overlay->content());
    if (!dialog) {
        co_await overlay->result(); // it failed to build: the overlay shows why
        co_return;
    }
    // Sending and verifying can outlast the dialog, so both handlers get a guarded pointer.
    QPointer<PhoneVerificationDialog> guarded(dialog);
    connect(dialog, &PhoneVerificationDialog::cancelled, overlay, &ModalOverlay::dismiss);
    connect(dialog, &PhoneVerificationDialog::codeRequested, this, [this, guarded, phone] {
        startDetached(sendDeletionCode(guarded, phone), "ProfileScreen: deletion code");
    });
    connect(dialog, &PhoneVerificationDialog::verifyRequested, this, [this, guarded](const QString &code) {
        startDetached(verifyAndDelete(guarded, code), "ProfileScreen: verify and delete");
    });
    dialog->codeEdit()->setFocus();
    co_await overlay->result();
}

QCoro::Task<void> ProfileScreen::sendDeletionCode(QPointer<PhoneVerificationDialog> dialog, QString phone)
{
    AuthProvider *auth = &m_context.auth();
    // With m_busy set, a click during a running request or deletion is dropped without a message.
    if (m_busy || !auth || phone.isEmpty())
        co_return;
    QPointer<ProfileScreen> self(this);
    m_busy = true;
    if (dialog)
        dialog->setSending(true);
    const QString purpose = QStringLiteral("login");
    const std::optional<QString> code = co_await auth->sendSmsCode(phone, purpose);
    if (!self)
        co_return;
    m_busy = false;
    if (dialog)
        dialog->setSending(false);
    // Success is judged by the provider's error text and not by the returned code, which may be
    // absent even when the message was sent.
    const std::optional<QString> error = auth->error();
    if (!error || error->isEmpty()) {
        // Started only after a successful request, so a failure doesn't make the user wait before
        // the next try.
        m_countdown->start();
        // Without a code the empty string hides the note, and with it one left from an earlier
        // request.
        if (dialog)
            dialog->setDebugCode(code.value_or(QString()));
        co_return;
    }
    showAppToast(this, *error, {.error = true});
}

QCoro::Task<void> ProfileScreen::verifyAndDelete(QPointer<PhoneVerificationDialog> dialog, QString code)
{
    AuthProvider *auth = &m_context.auth();
    if (m_busy || !auth)
        co_return;
    // Checked before the warning appears, so an incomplete code costs no confirmation and no
    // request; five digits end here.
    if (code.size() != 6) {
        showAppToast(this, QStringLiteral("请输入 6 位验证码"), {.error = true});
        co_return;
    }
    QPointer<ProfileScreen> self(this);
    ChoiceDialogSpec spec;
    spec.title = QStringLiteral("确认注销");
    spec.message = kDeletionWarning;
    spec.confirmLabel = QStringLiteral("确认注销");
    spec.icon = QStringLiteral("warning");
    const bool confirmed = co_await showChoiceDialog(this, spec);
    // The dialog must still be open as well: closing it while the warning is shown counts as
    // giving up.
    if (!self || !confirmed || !dialog)
        co_return;
    m_busy = true;
    // Repaints at once so that the delete row is disabled for the whole request.
    refresh();
    dialog->setVerifying(true);
    // Taken now for the same reason as in signOut(): the screen may be gone when the request
    // returns.
    QPointer<PageStack> stack(PageStack::of(this));
    const std::optional<QString> verification = code;
    const bool ok = co_await auth->deleteAccount(verification);
    // The guard may have replaced the screen meanwhile.
    if (self) {
        m_busy = false;
        refresh();
    }
    // The dialog is released on failure too, so another code can be entered.
    if (dialog)
        dialog->setVerifying(false);
    // This branch doesn't ask for self, since the logout and the way to the login screen have to
    // happen even if the screen is gone.
    if (ok) {
        co_await auth->logout();
        if (dialog) {
            if (ModalOverlay *overlay = ModalOverlay::of(dialog))
                overlay->finish(true);
        }
        ProfilePage::showLoginScreen(stack);
        co_return;
    }
    if (!self)
        co_return;
    const std::optional<QString> error = auth->error();
    // The provider's own message is preferred; the fixed text is for a failure that left none.
    showAppToast(this, error && !error->isEmpty() ? *error : QStringLiteral("验证码错误"), {.error = true});
}

// Deletes the account after a single confirmation, for users with no phone number. It follows the
// same pattern as verifyAndDelete(), but sends no code and has no dialog to keep up to date.
QCoro::Task<void> ProfileScreen::deleteWithoutPhone()
{
    AuthProvider *auth = &m_context.auth();
    if (!auth)
        co_return;
    QPointer<ProfileScreen> self(this);
    ChoiceDialogSpec spec;
    spec.title = QStringLiteral("注销账户");
    spec.message = kDeletionWarning;
    spec.confirmLabel = QStringLiteral("确认注销");
    spec.icon = QStringLiteral("warning");
    const bool confirmed = co_await showChoiceDialog(this, spec);
    // m_busy is tested after the question and not before it, because another action may have
    // started while it was open.
    if (!self || !confirmed || m_busy)
        co_return;
    m_busy = true;
    refresh();
    QPointer<PageStack> stack(PageStack::of(this));
    // The window can outlive this screen, so the success message still has a place to appear.
    QPointer<QWidget> window(this->window());
    const bool ok = co_await auth->deleteAccount();
    if (self) {
        m_busy = false;
        refresh();
    }
    if (ok) {
        // Shown before the logout, which may replace the screen.
        if (window)
            showAppToast(window, QStringLiteral("账户已注销"), {.success = true});
        co_await auth->logout();
        ProfilePage::showLoginScreen(stack);
        co_return;
    }
    // A failure is reported on the screen itself, so with the screen gone there is nothing left to
    // do.
    if (!self)
        co_return;
    const std::optional<QString> error = auth->error();
    showAppToast(this, error && !error->isEmpty() ? *error : QStringLiteral("注销失败"), {.error = true});
}
