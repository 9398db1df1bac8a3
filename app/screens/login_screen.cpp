/*
 * Builds the sign-in page, a gradient background with one card that stacks an account form and a
 * phone form, and runs the sign-in, SMS-code and remembered-credentials flows behind it. The flows
 * are coroutines started detached from clicks, the Return key or the constructor. Each holds a
 * QPointer to the screen and checks it after a wait before touching a member, because the screen
 * can be deleted meanwhile. Success is judged by the error and login state the shared AuthProvider
 * holds afterwards, not by return values. The visible page of the form stack decides which fields
 * are validated and sent, and its height has to be refitted whenever its content changes.
 */
#include "screens/login_screen.h"

#include "utils/clock_sleep.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_logo.h"
#include "controls/app_toast.h"
#include "controls/async_submit_button.h"
#include "controls/busy_indicator.h"
#include "controls/form_field.h"
#include "controls/icon_label.h"
#include "controls/page_stack.h"
#include "controls/segmented_selector.h"
#include "providers/auth_provider.h"
#include "services/fire_and_forget.h"
#include "services/sync_manager.h"
#include "utils/log_categories.h"

#include <QCheckBox>
#include <QCoroTimer>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kCardMaxWidth = 400;
constexpr int kSpaceMin = 300;
constexpr int kSpaceMax = 500;

// Makes a new label at each call, since a widget has a single parent and both forms show this
// note. It is returned without a parent; the layout it is added to gives it one.
QLabel *autoRegisterNote()
{
    auto *note = new QLabel(QStringLiteral("首次使用将自动注册"));
    note->setObjectName(QStringLiteral("autoRegisterNote"));
    note->setFont(Theme::font(12));
    Theme::setTextRole(note, Theme::TextRole::Muted);
    note->setAlignment(Qt::AlignCenter);
    return note;
}

// The logo in a circular pale-blue badge.
class LogoBadge : public QWidget {
public:
    LogoBadge()
    {
        setFixedSize(76, 76);
        auto *logo = new AppLogo(48, QColor::fromRgba(Theme::kPrimary), this);
        // 14 is (76 - 48) / 2, which centres the logo in the badge.
        logo->move(14, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(Theme::kPrimaryPale));
        p.drawEllipse(rect());
    }
};

// The white card of the form.
class LoginCard : public QFrame {
public:
    LoginCard()
    {
        setObjectName(QStringLiteral("loginCard"));
        // The selector names the object, so the white rounded box stays on the card itself. A bare
        // QFrame rule would also match the labels inside, because QLabel derives from QFrame. The
        // name set above must stay equal to the one in the selector.
        setStyleSheet(QStringLiteral("QFrame#loginCard { background: white; border-radius: 20px; }"));
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(40);
        shadow->setOffset(0, 12);
        shadow->setColor(QColor(10, 30, 60, 70));
        setGraphicsEffect(shadow);
    }
};

} // namespace

LoginScreen::LoginScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_auth(context.auth())
    , m_ticker(new ClockTimer(this))
{
    setObjectName(QStringLiteral("loginScreen"));

    m_initBusy = new BusyIndicator(36, Qt::white, this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("loginScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area, its viewport and the holder all have to be transparent, or they would cover
    // the gradient that paintEvent draws on the screen behind them.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // The viewport widens when the scroll bar goes away; the card follows.
    m_scroll->viewport()->installEventFilter(this);
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *holderLayout = new QVBoxLayout(holder);
    // The bottom margin of 48 is larger than the 32 pixels the footer strip takes in resizeEvent,
    // so a card scrolled to its end stays clear of the footer.
    holderLayout->setContentsMargins(16, 32, 16, 48);
    // Equal stretches above and below centre the card when there is height to spare; otherwise
    // they shrink to nothing and the page scrolls.
    holderLayout->addStretch(1);
    m_card = buildCard();
    holderLayout->addWidget(m_card, 0, Qt::AlignHCenter);
    holderLayout->addStretch(1);
    m_scroll->setWidget(holder);

    m_footer = new QLabel(QStringLiteral("Tallymere v%1 · 记录每一天的人、事与账").arg(QStringLiteral(TALLYMERE_VERSION)), this);
    m_footer->setObjectName(QStringLiteral("loginFooter"));
    m_footer->setFont(Theme::font(11));
    m_footer->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.6); background: transparent;"));
    m_footer->setAlignment(Qt::AlignCenter);

    // Only the interval is set here; requestCode starts the ticker once a code has been sent.
    m_ticker->setInterval(1000);
    connect(m_ticker, &ClockTimer::timeout, this, &LoginScreen::tick);
    connect(&m_auth, &AuthProvider::changed, this, &LoginScreen::refreshFromAuth);
    // The signal reports later changes only, so the current state is applied by hand. Without this
    // call a provider that was initialised earlier could leave the busy indicator showing over the
    // form.
    refreshFromAuth();
    // Comes after buildCard, because it fills fields that are created there. A constructor cannot
    // wait for a coroutine, hence the detached start.
    startDetached(loadRemembered(), "LoginScreen: remembered credentials");
}

LoginScreen::~LoginScreen() = default;

QWidget *LoginScreen::buildCard()
{
    auto *card = new LoginCard;
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 30, 28, 24);
    layout->setSpacing(0);

    layout->addWidget(new LogoBadge, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    auto *title = new QLabel(QStringLiteral("Tallymere"));
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setFont(Theme::font(Theme::kFontDisplay, QFont::Bold));
    Theme::setTextRole(title, Theme::TextRole::Primary);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(22);

    m_selector = new SegmentedSelector({{QStringLiteral("账号密码"), QStringLiteral("vpn_key")},
                                        {QStringLiteral("手机号验证"), QStringLiteral("phone_android")}});
    m_selector->setAccessibleName(QStringLiteral("登录方式"));
    layout->addWidget(m_selector);
    layout->addSpacing(20);

    m_forms = new QStackedWidget;
    m_forms->setObjectName(QStringLiteral("loginForms"));
    // The order of the pages must match both the Method enum (Account 0, Phone 1) and the segments
    // of the selector, since the bare index is passed between them.
    m_forms->addWidget(buildAccountForm());
    m_forms->addWidget(buildPhoneForm());
    layout->addWidget(m_forms);
    connect(m_selector, &SegmentedSelector::selectedChanged, this, &LoginScreen::setMethod);
    return card;
}

QWidget *LoginScreen::buildAccountForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("accountForm"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_username = new FormField(QStringLiteral("用户名"), QStringLiteral("person_outline"));
    m_username->setObjectName(QStringLiteral("usernameField"));
    layout->addWidget(m_username);

    m_password = new FormField(QStringLiteral("密码"), QStringLiteral("lock_outline"));
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->addPasswordToggle();
    layout->addWidget(m_password);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_remember = new QCheckBox(QStringLiteral("记住密码"));
    m_remember->setObjectName(QStringLiteral("rememberPassword"));
    m_remember->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_remember);
    row->addStretch(1);
    auto *forgot = new QPushButton(QStringLiteral("忘记密码？"));
    forgot->setObjectName(QStringLiteral("forgotPassword"));
    forgot->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(forgot, "text");
    row->addWidget(forgot);
    layout->addLayout(row);
    // toggled also fires when code changes the box, not just on a click, which is why
    // loadRemembered blocks signals while it ticks it.
    connect(m_remember, &QCheckBox::toggled, this, &LoginScreen::onRememberToggled);

    m_accountSubmit = new AsyncSubmitButton(QStringLiteral("登录 / 注册"));
    m_accountSubmit->setObjectName(QStringLiteral("accountSubmit"));
    m_accountSubmit->setAction([this] { startDetached(submit(), "LoginScreen: submit"); });
    layout->addSpacing(4);
    layout->addWidget(m_accountSubmit);
    layout->addWidget(autoRegisterNote());

    // Return in either field takes the same path as the button. A Return pressed during a running
    // sign-in is stopped by m_submitting in submit().
    for (FormField *field : {m_username, m_password}) {
        connect(field->lineEdit(), &QLineEdit::returnPressed, this,
                [this] { startDetached(submit(), "LoginScreen: submit"); });
    }
    return form;
}

QWidget *LoginScreen::buildPhoneForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("phoneForm"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_phone = new FormField(QStringLiteral("手机号"), QStringLiteral("phone_android"));
    m_phone->setObjectName(QStringLiteral("phoneField"));
    // Stops typing at the 11 characters that validateVisibleForm and requestCode ask for; the code
    // field is capped at 6 in the same way.
    m_phone->lineEdit()->setMaxLength(11);
    m_phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    layout->addWidget(m_phone);

    auto *codeRow = new QHBoxLayout;
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(10);
    m_code = new FormField(QStringLiteral("验证码"), QStringLiteral("sms"));
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->lineEdit()->setMaxLength(6);
    m_code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Top alignment keeps the field and the button level even if the row grows taller than one of
    // them.
    codeRow->addWidget(m_code, 1, Qt::AlignTop);
    m_codeButton = new QPushButton(QStringLiteral("获取验证码"));
    m_codeButton->setObjectName(QStringLiteral("codeButton"));
    m_codeButton->setFixedSize(120, 52);
    m_codeButton->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(m_codeButton, "primary");
    m_codeBusy = new BusyIndicator(20, Qt::white, m_codeButton);
    // The indicator is a child of the button without a layout, so it is centred by hand: x = 50
    // and y = 16. These numbers have to follow the button's fixed size and the indicator's size.
    m_codeBusy->move((120 - 20) / 2, (52 - 20) / 2);
    m_codeBusy->hide();
    codeRow->addWidget(m_codeButton, 0, Qt::AlignTop);
    layout->addLayout(codeRow);
    connect(m_codeButton, &QPushButton::clicked, this,
            [this] { startDetached(requestCode(), "LoginScreen: code request"); });

    m_debugNote = new QFrame;
    m_debugNote->setObjectName(QStringLiteral("debugCodeNote"));
    m_debugNote->setStyleSheet(QStringLiteral(
        "QFrame#debugCodeNote { background: #FFF8E1; border: 1px solid #FFE082; border-radius: 10px; }"));
    auto *noteRow = new QHBoxLayout(m_debugNote);
    noteRow->setContentsMargins(12, 8, 12, 8);
    noteRow->setSpacing(8);
    noteRow->addWidget(new IconLabel(QStringLiteral("bug_report"), QColor::fromRgba(Theme::kAmberDeep), 18));
    m_debugText = new QLabel;
    m_debugText->setObjectName(QStringLiteral("debugCodeText"));
    m_debugText->setFont(Theme::font(13, QFont::Medium));
    m_debugText->setStyleSheet(QStringLiteral("color: #8D6E00; background: transparent; border: none;"));
    m_debugText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noteRow->addWidget(m_debugText, 1);
    // Stays hidden until updateDebugNote finds a code in m_debugCode.
    m_debugNote->hide();
    layout->addWidget(m_debugNote);

    m_phoneSubmit = new AsyncSubmitButton(QStringLiteral("登录 / 注册"));
    m_phoneSubmit->setObjectName(QStringLiteral("phoneSubmit"));
    m_phoneSubmit->setAction([this] { startDetached(submit(), "LoginScreen: submit"); });
    layout->addSpacing(4);
    layout->addWidget(m_phoneSubmit);
    layout->addWidget(autoRegisterNote());
    layout->addStretch(1);

    for (FormField *field : {m_phone, m_code}) {
        connect(field->lineEdit(), &QLineEdit::returnPressed, this,
                [this] { startDetached(submit(), "LoginScreen: submit"); });
    }
    return form;
}

// The stack's current index is the only record of the chosen method, so there is no second value
// to keep in step.
int LoginScreen::method() const
{
    return m_forms->currentIndex();
}

void LoginScreen::setMethod(int method)
{
    // The fields of both forms keep their text.
    m_forms->setCurrentIndex(method);
    // Brings the selector along when the change comes from code rather than from a click on it.
    m_selector->setSelectedIndex(method);
    // The stack has a fixed height that was fitted to the other form, so it is measured again.
    layoutCard();
}

// Runs on each change of the provider. The form is hidden until the provider is initialised, and
// the busy indicator takes its place.
void LoginScreen::refreshFromAuth()
{
    const bool ready = m_auth.isInitialized();
    m_initBusy->setVisible(!ready);
    m_scroll->setVisible(ready);
}

QCoro::Task<void> LoginScreen::loadRemembered()
{
    // Becomes null when the screen is deleted. A detached coroutine can outlive the screen, so
    // after the wait no member may be used before this is checked.
    QPointer<LoginScreen> self(this);
    AuthProvider *auth = &m_auth;
    const std::optional<AuthProvider::RememberedCredentials> saved = co_await auth->getRememberedCredentials();
    if (!self || !saved)
        co_return;
    // Filling the fields is not a new choice: nothing is saved again.
    const QSignalBlocker block(m_remember);
    m_remember->setChecked(true);
    m_username->setText(saved->username);
    m_password->setText(saved->password);
}

// Unticking forgets the stored credentials at once. Ticking saves the present text at once, but
// only if there is a user name; with an empty one nothing is stored until submit() saves after a
// successful sign-in. That later save also picks up text edited after the box was ticked.
void LoginScreen::onRememberToggled(bool checked)
{
    if (!checked) {
        startDetached(m_auth.clearRememberedCredentials(), "LoginScreen: forget credentials");
        return;
    }
    const QString username = m_username->text().trimmed();
    if (username.isEmpty())
        return;
    startDetached(m_auth.saveRememberedCredentials(username, m_password->text()),
                  "LoginScreen: remember credentials");
}

// Checks the form that is showing and sets or clears the message under each of its fields; the
// hidden form keeps its messages. An empty string clears a message.
bool LoginScreen::validateVisibleForm()
{
    bool valid = true;
    if (method() == Account) {
        const QString username = m_username->text();
        const QString password = m_password->text();
        m_username->setError(username.size() >= 3 ? QString() : QStringLiteral("用户名至少 3 位"));
        if (password.isEmpty())
            m_password->setError(QStringLiteral("请输入密码"));
        else if (password.size() < 6)
            m_password->setError(QStringLiteral("密码至少 6 位"));
        else
            m_password->setError({});
        // Reads the result back from the messages just set, so a field with a message makes the
        // form invalid. A user name of 2 characters fails and one of 3 passes; a password of 5
        // fails and one of 6 passes.
        valid = m_username->error().isEmpty() && m_password->error().isEmpty();
    } else {
        const QString phone = m_phone->text();
        const QString code = m_code->text();
        // Both conditions are needed: 11 characters starting with 2 fail, and so do 10 starting
        // with 1.
        const bool phoneOk = phone.size() == 11 && phone.startsWith(QLatin1Char('1'));
        m_phone->setError(phoneOk ? QString() : QStringLiteral("请输入 11 位手机号"));
        m_code->setError(code.size() == 6 ? QString() : QStringLiteral("请输入 6 位验证码"));
        valid = phoneOk && code.size() == 6;
    }
    // Runs for valid input too, since a message that goes away can change the form's height just
    // as a new one can.
    layoutCard();
    return valid;
}

// Asks for an SMS code and starts the countdown to the next request. m_sendingCode blocks a second
// request during the wait and m_countdown blocks it afterwards. A failure leaves the countdown at
// 0, so the user can try again at once.
QCoro::Task<void> LoginScreen::requestCode()
{
    // The button is disabled in both states as well, but this method is public and can be called
    // without it.
    if (m_sendingCode || m_countdown > 0)
        co_return;
    const QString phone = m_phone->text().trimmed();
    if (phone.size() != 11) {
        showError(QStringLiteral("请输入 11 位手机号"));
        co_return;
    }
    QPointer<LoginScreen> self(this);
    AuthProvider *auth = &m_auth;
    m_sendingCode = true;
    updateCodeButton();
    const QString purpose = QStringLiteral("login");
    const std::optional<QString> code = co_await auth->sendSmsCode(phone, purpose);
    if (!self)
        co_return;
    m_sendingCode = false;
    // The provider's error decides whether the request worked. The returned code may be absent
    // even on success; it only controls the debug note.
    const std::optional<QString> error = auth->error();
    if (!error || error->isEmpty()) {
        m_debugCode = code;
        // Set before updateCodeButton, so the button reads "60 s" straight away and not after the
        // first tick.
        m_countdown = kCountdownSeconds;
        updateDebugNote();
        updateCodeButton();
        showSuccess(QStringLiteral("验证码已发送"));
        m_ticker->start();
    } else {
        updateCodeButton();
        showError(*error);
    }
}

// One second of the countdown. At 1 it drops to 0, stops the ticker and enables the button in the
// same call, so 60 ticks lead from "60 s" back to the normal label.
void LoginScreen::tick()
{
    if (m_countdown > 0)
        --m_countdown;
    if (m_countdown <= 0)
        m_ticker->stop();
    updateCodeButton();
}

// Works out the button's whole look from m_sendingCode and m_countdown, so it must be called after
// either changes. While sending, the text is emptied to make room for the busy indicator on top of
// it.
void LoginScreen::updateCodeButton()
{
    m_codeBusy->setVisible(m_sendingCode);
    if (m_sendingCode)
        m_codeButton->setText(QString());
    else if (m_countdown > 0)
        m_codeButton->setText(QString::number(m_countdown) + QStringLiteral(" s"));
    else
        m_codeButton->setText(QStringLiteral("获取验证码"));
    m_codeButton->setEnabled(!m_sendingCode && m_countdown <= 0);
}

void LoginScreen::updateDebugNote()
{
    m_debugNote->setVisible(m_debugCode.has_value());
    m_debugText->setText(QStringLiteral("调试验证码：") + m_debugCode.value_or(QString()));
    // Showing or hiding the note changes the height the phone form needs.
    layoutCard();
}

// Validates, signs in with the visible form, then either shows the error or saves the credentials,
// starts a sync and opens the home page. Each wait is followed by a check that the screen still
// exists.
QCoro::Task<void> LoginScreen::submit()
{
    // The running flag is tested first, so a repeated Return during a sign-in does not touch the
    // field messages.
    if (m_submitting || !validateVisibleForm())
        co_return;
    QPointer<LoginScreen> self(this);
    AuthProvider *auth = &m_auth;
    // The method and the texts are copied before the wait, because the user can switch forms or
    // edit fields meanwhile. The password remembered later is thus the one that was submitted.
    const int usedMethod = method();
    const QString username = m_username->text();
    const QString password = m_password->text();
    const QString phone = m_phone->text().trimmed();
    const QString code = m_code->text().trimmed();
    m_submitting = true;
    // Both buttons turn busy, since the user can switch to the other form while this attempt runs.
    m_accountSubmit->setBusy(true);
    m_phoneSubmit->setBusy(true);

    // Clears what an earlier call left behind; otherwise an old error would be read below as the
    // result of this attempt.
    auth->setError();
    try {
        if (usedMethod == Phone)
            co_await auth->loginByPhone(phone, code);
        else
            co_await auth->login(username, password);
    } catch (const std::exception &e) {
        // An exception is logged and goes no further, so the code below still runs and releases
        // the buttons. The outcome then rests on error() and isLoggedIn().
        qCWarning(lcUi).noquote() << "Auth error: " + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Released before the pause below, so a new attempt can start while the error is still waiting
    // to be shown.
    m_submitting = false;
    m_accountSubmit->setBusy(false);
    m_phoneSubmit->setBusy(false);

    // The error is a copy that lives through the pause, so this attempt's message is shown even if
    // the provider's error has changed by then.
    if (const std::optional<QString> error = auth->error(); error && !error->isEmpty()) {
        // A blank moment in the message area before the error shows.
        AppToastHost::of(this)->dismissCurrent();
        co_await Clock::sleep(kErrorPauseMs);
        if (self)
            showError(*error);
        co_return;
    }
    // No error, yet nobody is signed in: the form stays as it is, without a message or a change of
    // page.
    if (!auth->isLoggedIn())
        co_return;

    if (m_remember->isChecked()) {
        // Trimmed as in onRememberToggled, so both places store the name in the same form.
        const QString rememberedName = username.trimmed();
        co_await auth->saveRememberedCredentials(rememberedName, password);
    }
    // Saving may have waited too, so the check is repeated before the toast and m_context are
    // used.
    if (!self)
        co_return;
    showSuccess(auth->isNewUser() ? QStringLiteral("注册成功，已自动登录") : QStringLiteral("登录成功"));
    // Not awaited: opening the home page does not depend on the sync having finished.
    startDetached(m_context.sync().sync(auth), "LoginScreen: sync after sign-in");
    co_await Clock::sleep(kSuccessDelayMs);
    if (!self)
        co_return;
    // Navigates only if the page stack still holds this screen after the delay, the same condition
    // AuthGuard::redirect uses.
    if (PageStack *stack = PageStack::of(this); stack && stack->holds(this))
        stack->resetTo(QStringLiteral("/home"));
}

void LoginScreen::showError(const QString &message)
{
    showAppToast(this, message, {.error = true});
}

void LoginScreen::showSuccess(const QString &message)
{
    showAppToast(this, message, {.success = true});
}

void LoginScreen::layoutCard()
{
    // The space offered to the card is clamped to 300..500; the card takes at
    // most 400 of it.
    const int available = m_scroll->viewport()->width() - 32;
    // The 32 taken off above are the holder's two side margins of 16. A viewport 320 wide offers
    // 288, raised to 300, and the card is 300. One 400 wide offers 368, which the card takes. One
    // 1000 wide offers 968, cut to 500, and the card stops at 400.
    const int space = std::clamp(available, kSpaceMin, kSpaceMax);
    m_card->setFixedWidth(std::min(kCardMaxWidth, space));
    // A stacked widget asks for the size of its largest page, so without a fixed height the
    // shorter form would leave a gap at the bottom of the card.
    m_forms->setFixedHeight(m_forms->currentWidget()->sizeHint().height());
}

// Watches the viewport, whose width can change without a resize of the screen itself. The event is
// passed on, so the scroll area still handles it.
bool LoginScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutCard();
    return QWidget::eventFilter(watched, event);
}

// The screen has no layout of its own, so its direct children are placed here. The scroll area
// fills the screen, and the footer is 24 high and ends 8 above the bottom edge.
void LoginScreen::resizeEvent(QResizeEvent *)
{
    m_scroll->setGeometry(rect());
    m_initBusy->move((width() - m_initBusy->width()) / 2, (height() - m_initBusy->height()) / 2);
    m_footer->setGeometry(0, height() - 32, width(), 24);
    // The footer overlaps the scroll area and has to stay on top of it to be visible.
    m_footer->raise();
    layoutCard();
}

void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0.0, QColor::fromRgba(Theme::kPrimary));
    gradient.setColorAt(0.5, QColor::fromRgba(Theme::kPrimaryDark));
    gradient.setColorAt(1.0, QColor::fromRgba(Theme::kPrimaryDeep));
    p.fillRect(rect(), gradient);

    // A few faint circles as decoration.
    p.setPen(Qt::NoPen);
    const double w = width();
    const double h = height();
    // x and y are fractions of the width and height, r is a fraction of the longer side, and alpha
    // is an opacity from 0 to 1. On a screen of 1000 by 800 the first circle is centred at (80,
    // 96) with radius 220 and alpha int(17.85) = 17. Parts beyond the edges are clipped.
    struct Circle { double x, y, r, alpha; };
    const Circle circles[] = {
        {0.08, 0.12, 0.22, 0.07}, {0.92, 0.20, 0.16, 0.06}, {0.85, 0.88, 0.30, 0.05},
        {0.15, 0.85, 0.12, 0.06}, {0.55, 0.02, 0.08, 0.05},
    };
    // One unit for both radii keeps the circles round whatever the shape of the window.
    const double unit = std::max(w, h);
    for (const Circle &c : circles) {
        p.setBrush(QColor(255, 255, 255, int(255 * c.alpha)));
        p.drawEllipse(QPointF(c.x * w, c.y * h), c.r * unit, c.r * unit);
    }
}
