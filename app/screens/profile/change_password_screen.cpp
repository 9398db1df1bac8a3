/*
 * Lets a signed-in user set a new password, proving who they are either by an SMS code to the
 * bound phone or by the old password. Both blocks are built once, and setBoundPhone() decides
 * which is visible, first from the user already known and again after the first showing fetches
 * the user anew. Requesting a code and submitting are coroutines with a flag each against running
 * twice, and each checks that the screen still exists after waiting. A successful change signs the
 * user out and leads to the login screen.
 */
#include "screens/profile/change_password_screen.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_card.h"
#include "controls/app_toast.h"
#include "controls/async_submit_button.h"
#include "controls/debug_code_note.h"
#include "controls/form_field.h"
#include "controls/page_stack.h"
#include "controls/password_strength_bar.h"
#include "controls/sms_code_button.h"
#include "controls/sms_countdown.h"
#include "providers/auth_provider.h"
#include "screens/profile/profile_user.h"
#include "services/fire_and_forget.h"
#include "utils/phone_mask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *fieldTitle(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::font(Theme::kFontCaption, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: #5F6670;"));
    return label;
}

FormField *passwordField(const QString &hint, const QString &objectName)
{
    auto *field = new FormField(hint, QStringLiteral("lock_outline"));
    field->setObjectName(objectName);
    field->addPasswordToggle();
    field->lineEdit()->setMinimumHeight(46);
    field->lineEdit()->setAccessibleName(hint);
    return field;
}

} // namespace

// Builds both ways of proving identity regardless of the user, so a phone number that arrives
// later only switches visibility and loses no typed text.
ChangePasswordScreen::ChangePasswordScreen(AppContext &context, QWidget *parent)
    : ProfilePage(QStringLiteral("修改密码"), parent)
    , m_context(context)
    , m_countdown(new SmsCountdown(this))
{
    setObjectName(QStringLiteral("changePasswordScreen"));
    auto *card = new AppCard;
    card->setObjectName(QStringLiteral("passwordCard"));
    card->column()->setSpacing(8);

    m_phonePath = new QWidget;
    m_phonePath->setObjectName(QStringLiteral("phonePath"));
    auto *pv = new QVBoxLayout(m_phonePath);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(8);
    m_phoneLine = new QLabel;
    m_phoneLine->setObjectName(QStringLiteral("boundPhoneLine"));
    m_phoneLine->setFont(Theme::font(Theme::kFontBody));
    m_phoneLine->setStyleSheet(QStringLiteral("color: #1F2329;"));
    pv->addWidget(m_phoneLine);
    pv->addWidget(fieldTitle(QStringLiteral("短信验证码")));
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(8);
    m_code = new FormField(QStringLiteral("请输入 6 位验证码"), QStringLiteral("sms"));
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->lineEdit()->setMaxLength(6);
    m_code->lineEdit()->setMinimumHeight(46);
    // Zero to six digits are accepted so that the field can be edited and emptied; that all six
    // are there is checked on submit.
    m_code->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), m_code->lineEdit()));
    codeRow->addWidget(m_code, 1, Qt::AlignTop);
    // The button shares the countdown with requestCode(), which starts it after a successful send
    // and refuses to send while it runs.
    m_codeButton = new SmsCodeButton(m_countdown);
    m_codeButton->setFixedHeight(46);
    connect(m_codeButton, &QPushButton::clicked, this,
            [this] { startDetached(requestCode(), "ChangePasswordScreen: code"); });
    codeRow->addWidget(m_codeButton, 0, Qt::AlignTop);
    pv->addLayout(codeRow);
    m_debugNote = new DebugCodeNote;
    pv->addWidget(m_debugNote);
    card->column()->addWidget(m_phonePath);

    m_passwordPath = new QWidget;
    m_passwordPath->setObjectName(QStringLiteral("passwordPath"));
    auto *ov = new QVBoxLayout(m_passwordPath);
    ov->setContentsMargins(0, 0, 0, 0);
    ov->setSpacing(8);
    ov->addWidget(fieldTitle(QStringLiteral("原密码")));
    m_old = passwordField(QStringLiteral("原密码"), QStringLiteral("oldPasswordField"));
    ov->addWidget(m_old);
    card->column()->addWidget(m_passwordPath);

    card->column()->addWidget(fieldTitle(QStringLiteral("新密码")));
    m_new = passwordField(QStringLiteral("至少 6 位"), QStringLiteral("newPasswordField"));
    card->column()->addWidget(m_new);
    m_strength = new PasswordStrengthBar;
    card->column()->addWidget(m_strength);
    connect(m_new->lineEdit(), &QLineEdit::textChanged, m_strength, &PasswordStrengthBar::setPassword);
    card->column()->addWidget(fieldTitle(QStringLiteral("确认新密码")));
    m_confirm = passwordField(QStringLiteral("再次输入新密码"), QStringLiteral("confirmPasswordField"));
    card->column()->addWidget(m_confirm);
    column()->addWidget(card);

    m_submit = new AsyncSubmitButton(QStringLiteral("确认修改"));
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setAction([this] { startDetached(submit(), "ChangePasswordScreen: submit"); });
    column()->addWidget(m_submit);
    column()->addStretch(1);
    // Enter in any of the four fields submits, just like the button. Both routes end in submit(),
    // whose own flag stops a second run.
    for (FormField *field : {m_code, m_old, m_new, m_confirm})
        connect(field->lineEdit(), &QLineEdit::returnPressed, this,
                [this] { startDetached(submit(), "ChangePasswordScreen: submit"); });
    connect(m_countdown, &SmsCountdown::changed, this, &ChangePasswordScreen::refreshCodeButton);

    // Uses the user known at this point so that the right block shows at once; showEvent() starts
    // the fetch that may correct it.
    AuthProvider *auth = &m_context.auth();
    setBoundPhone(auth ? ProfileUser::text(auth->user(), "phone").trimmed() : QString());
}

// Must store the number before anything else is refreshed. It can run again while the user is
// typing, so it touches only the phone line, the visibility of the blocks and the code button.
void ChangePasswordScreen::setBoundPhone(const QString &phone)
{
    m_bound = phone;
    m_phoneLine->setText(QStringLiteral("已绑定手机号 ") + maskPhone(phone));
    m_phonePath->setVisible(usesPhonePath());
    m_passwordPath->setVisible(!usesPhonePath());
    refreshCodeButton();
}

ChangePasswordLogic::Input ChangePasswordScreen::input() const
{
    ChangePasswordLogic::Input in;
    in.phonePath = usesPhonePath();
    in.oldPassword = m_old->text();
    in.code = m_code->text();
    in.newPassword = m_new->text();
    in.confirmation = m_confirm->text();
    return in;
}

void ChangePasswordScreen::refreshCodeButton()
{
    m_codeButton->setSending(m_sending);
}

void ChangePasswordScreen::showEvent(QShowEvent *event)
{
    ProfilePage::showEvent(event);
    // Show events come each time the screen becomes visible again, but the user is fetched only
    // the first time.
    if (m_started)
        return;
    m_started = true;
    // The fetch starts after the show event has been handled; with the screen as context, the
    // timer is dropped if the screen goes first.
    QTimer::singleShot(0, this, [this] { startDetached(refreshUser(), "ChangePasswordScreen: user"); });
}

QCoro::Task<void> ChangePasswordScreen::refreshUser()
{
    AuthProvider *auth = &m_context.auth();
    if (!auth)
        co_return;
    QPointer<ChangePasswordScreen> self(this);
    co_await auth->fetchUser();
    // Without a user the phone number found in the constructor stays in place.
    if (self && auth->user())
        setBoundPhone(ProfileUser::text(auth->user(), "phone").trimmed());
}

QCoro::Task<void> ChangePasswordScreen::requestCode()
{
    AuthProvider *auth = &m_context.auth();
    // Nothing is sent without a bound number, while another send is under way or before the
    // countdown has run out.
    if (!auth || m_bound.isEmpty() || m_sending || m_countdown->isRunning())
        co_return;
    QPointer<ChangePasswordScreen> self(this);
    m_sending = true;
    refreshCodeButton();
    // A copy, because setBoundPhone() may replace the member while the request is running.
    const QString phone = m_bound;
    const QString purpose = QStringLiteral("login");
    const std::optional<QString> code = co_await auth->sendSmsCode(phone, purpose);
    if (!self)
        co_return;
    m_sending = false;
    refreshCodeButton();
    const std::optional<QString> error = auth->error();
    // Success is judged by the missing error text, not by the returned code, which may be absent;
    // the note then gets an empty text.
    if (!error || error->isEmpty()) {
        showAppToast(this, QStringLiteral("验证码已发送"), {.success = true});
        m_debugNote->setCode(code.value_or(QString()));
        // The countdown starts only after a successful send, so a failed one can be tried again at
        // once.
        m_countdown->start();
        co_return;
    }
    showAppToast(this, *error, {.error = true});
}

QCoro::Task<void> ChangePasswordScreen::submit()
{
    AuthProvider *auth = &m_context.auth();
    if (!auth || m_submitting)
        co_return;
    const ChangePasswordLogic::Input in = input();
    const ChangePasswordLogic::Errors errors = ChangePasswordLogic::validate(in);
    // Set on every attempt, even with empty texts, so messages from an earlier try disappear once
    // the field is fine.
    m_code->setError(errors.code);
    m_old->setError(errors.oldPassword);
    m_new->setError(errors.newPassword);
    m_confirm->setError(errors.confirmation);
    if (!errors.ok())
        co_return;
    QPointer<ChangePasswordScreen> self(this);
    // Looked up before the wait, because the screen may no longer exist when the login screen has
    // to be shown.
    QPointer<PageStack> stack(PageStack::of(this));
    m_submitting = true;
    m_submit->setBusy(true);
    // Only one proof is passed on: by phone the trimmed code with an empty old password, otherwise
    // the old password with no code. Text left in the hidden block is therefore never used.
    const std::optional<QString> code =
        in.phonePath ? std::optional<QString>(in.code.trimmed()) : std::nullopt;
    const QString oldPassword = in.phonePath ? QString() : in.oldPassword;
    const bool ok = co_await auth->changePassword(in.newPassword, oldPassword, code);
    if (self) {
        m_submitting = false;
        m_submit->setBusy(false);
    }
    // Deliberately ahead of the check of the screen: once the password has changed, the sign-out
    // goes ahead even if the screen was closed, and it uses only locals.
    if (ok) {
        co_await auth->logout();
        showLoginScreen(stack);
        co_return;
    }
    if (!self)
        co_return;
    const std::optional<QString> error = auth->error();
    showAppToast(this, error && !error->isEmpty() ? *error : QStringLiteral("修改失败"), {.error = true});
}
