/*
 * Edits the names, bio, phone number and avatar of one account. The constructor builds three
 * cards, fills them from m_record and then connects the phone signals. From there refreshPhone()
 * derives the look of the phone section from m_bound, m_editorOpen, m_sending and the typed
 * number, so it has to run after one of these changes. save() hands form() and m_record to
 * EditProfileLogic and acts on the answer. The requests are coroutines that hold a QPointer to the
 * screen and stop after a wait if it is gone.
 */
#include "screens/profile/edit_profile_screen.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_card.h"
#include "controls/app_toast.h"
#include "controls/async_submit_button.h"
#include "controls/avatar_view.h"
#include "controls/debug_code_note.h"
#include "controls/labelled_field.h"
#include "controls/page_stack.h"
#include "controls/section_card.h"
#include "controls/sms_code_button.h"
#include "controls/sms_countdown.h"
#include "providers/auth_provider.h"
#include "screens/profile/edit_avatar_screen.h"
#include "screens/profile/profile_user.h"
#include "services/auth_service.h"
#include "services/fire_and_forget.h"
#include "utils/phone_mask.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMaxName = 50;
constexpr int kMaxBio = 200;

QString field(const Json &record, const char *key)
{
    return ProfileUser::text(std::optional<Json>(record), key);
}

QLineEdit *lineEdit(const QString &objectName, const QString &hint, int maxLength)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setMaxLength(maxLength);
    edit->setMinimumHeight(42);
    return edit;
}

// The pattern also accepts fewer digits than maxLength, or none, so a half-typed number is
// allowed: 6 gives \d{0,6}. The full length is checked later, for the phone in requestCode() and
// for the code in decideSave(). The validator is a child of the field and goes with it.
QLineEdit *digitsEdit(const QString &objectName, const QString &hint, int maxLength)
{
    QLineEdit *edit = lineEdit(objectName, hint, maxLength);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(maxLength)), edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    return edit;
}

QLabel *caption(const QString &text, const QString &objectName, int size, const char *color)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setFont(Theme::font(size));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    return label;
}

} // namespace

// A record that is not an object is replaced by an empty one, so changeAvatar() can assign keys to
// it. The countdown is made in the initialiser list because buildSecurityCard() hands it to the
// code button.
EditProfileScreen::EditProfileScreen(AppContext &context, Json record, QWidget *parent)
    : ProfilePage(QStringLiteral("编辑资料"), parent)
    , m_context(context)
    , m_record(record.is_object() ? std::move(record) : Json::object())
    , m_countdown(new SmsCountdown(this))
{
    setObjectName(QStringLiteral("editProfileScreen"));
    m_bound = field(m_record, "phone");
    column()->addWidget(buildAvatarCard());
    column()->addWidget(buildBasicCard());
    column()->addWidget(buildSecurityCard());
    m_save = new AsyncSubmitButton(QStringLiteral("保存"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAction([this] { startDetached(save(), "EditProfileScreen: save"); });
    column()->addWidget(m_save);
    column()->addStretch(1);

    m_nickname->setText(field(m_record, "nickname"));
    m_username->setText(field(m_record, "username"));
    m_bio->setPlainText(field(m_record, "bio"));
    m_phone->setText(m_bound);
    // Connected only once the fields are filled, so that the setup does not trigger
    // refreshPhone(), which reads the whole form. The single call below sets the first state.
    connect(m_phone, &QLineEdit::textChanged, this, &EditProfileScreen::refreshPhone);
    connect(m_countdown, &SmsCountdown::changed, this, &EditProfileScreen::refreshPhone);
    refreshPhone();
}

EditProfileScreen::~EditProfileScreen() = default;

QWidget *EditProfileScreen::buildAvatarCard()
{
    auto *card = new AppCard;
    card->setObjectName(QStringLiteral("avatarCard"));
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    m_avatar = new AvatarView(m_context.avatars(), 52);
    m_avatar->setAvatar(ProfileUser::avatarUrl(m_context.authService().baseUrl(), ProfileUser::avatarPath(m_record)), field(m_record, "username"));
    h->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = caption(QStringLiteral("头像"), QStringLiteral("avatarTitle"), Theme::kFontSubtitle, "#1F2329");
    title->setFont(Theme::font(Theme::kFontSubtitle, QFont::DemiBold));
    texts->addWidget(title);
    texts->addWidget(caption(QStringLiteral("点击更换你的头像"), QStringLiteral("avatarHint"), Theme::kFontCaption, "#8A9099"));
    h->addLayout(texts, 1);
    auto *change = new QPushButton(QStringLiteral("更换"));
    change->setObjectName(QStringLiteral("changeAvatarButton"));
    change->setCursor(Qt::PointingHandCursor);
    change->setMinimumHeight(34);
    Theme::setVariant(change, "outline");
    connect(change, &QPushButton::clicked, this, [this] { startDetached(changeAvatar(), "EditProfileScreen: avatar"); });
    h->addWidget(change);
    card->column()->addWidget(row);
    return card;
}

QWidget *EditProfileScreen::buildBasicCard()
{
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    m_nickname = lineEdit(QStringLiteral("nicknameField"), QStringLiteral("给自己起个名字"), kMaxName);
    m_username = lineEdit(QStringLiteral("usernameField"), QStringLiteral("用于账号密码登录"), kMaxName);
    m_bio = new QPlainTextEdit;
    m_bio->setObjectName(QStringLiteral("bioField"));
    m_bio->setPlaceholderText(QStringLiteral("写点什么…"));
    m_bio->setTabChangesFocus(true);
    m_bio->setFixedHeight(QFontMetrics(m_bio->font()).lineSpacing() * 3 + 22);
    // QPlainTextEdit has no length limit of its own, so the text is cut here: 205 characters
    // become the first 200. The blocker keeps setPlainText() from entering this handler again, and
    // the cursor, which setPlainText() puts at the start, is moved to the end. The handler is
    // connected before the constructor fills the field, so a longer stored bio is cut as well.
    connect(m_bio, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_bio->toPlainText();
        if (text.size() <= kMaxBio)
            return;
        const QSignalBlocker block(m_bio);
        m_bio->setPlainText(text.left(kMaxBio));
        m_bio->moveCursor(QTextCursor::End);
    });
    v->addWidget(labelledField(QStringLiteral("昵称"), m_nickname));
    v->addWidget(labelledField(QStringLiteral("用户名"), m_username));
    v->addWidget(labelledField(QStringLiteral("个性签名"), m_bio));
    auto *card = new SectionCard(QStringLiteral("badge"), QStringLiteral("基本信息"), content);
    card->setObjectName(QStringLiteral("basicCard"));
    return card;
}

QWidget *EditProfileScreen::buildSecurityCard()
{
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    auto *head = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = caption(QStringLiteral("手机号"), QStringLiteral("phoneTitle"), Theme::kFontBody, "#1F2329");
    title->setFont(Theme::font(Theme::kFontBody, QFont::Medium));
    texts->addWidget(title);
    m_phoneLine = caption(QString(), QStringLiteral("phoneLine"), Theme::kFontCaption, "#8A9099");
    texts->addWidget(m_phoneLine);
    head->addLayout(texts, 1);
    m_phoneOpen = new QPushButton;
    m_phoneOpen->setObjectName(QStringLiteral("phoneOpenButton"));
    m_phoneOpen->setCursor(Qt::PointingHandCursor);
    m_phoneOpen->setMinimumHeight(34);
    Theme::setVariant(m_phoneOpen, "outline");
    connect(m_phoneOpen, &QPushButton::clicked, this, &EditProfileScreen::openPhoneEditor);
    head->addWidget(m_phoneOpen);
    v->addLayout(head);

    // The number, code row, debug note and cancel button share this container, so refreshPhone()
    // shows or hides them together. The code row has a further condition of its own.
    m_phoneEditor = new QWidget;
    m_phoneEditor->setObjectName(QStringLiteral("phoneEditor"));
    auto *ev = new QVBoxLayout(m_phoneEditor);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->setSpacing(10);
    m_phone = digitsEdit(QStringLiteral("newPhoneField"), QStringLiteral("请输入新手机号"), 11);
    ev->addWidget(m_phone);
    m_codeRow = new QWidget;
    auto *codeRow = new QHBoxLayout(m_codeRow);
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(8);
    m_code = digitsEdit(QStringLiteral("phoneCodeField"), QStringLiteral("短信验证码"), 6);
    codeRow->addWidget(m_code, 1);
    m_codeButton = new SmsCodeButton(m_countdown);
    m_codeButton->setFixedHeight(42);
    connect(m_codeButton, &QPushButton::clicked, this,
            [this] { startDetached(requestCode(), "EditProfileScreen: code"); });
    codeRow->addWidget(m_codeButton);
    ev->addWidget(m_codeRow);
    m_debugNote = new DebugCodeNote;
    ev->addWidget(m_debugNote);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("phoneCancelButton"));
    cancel->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(cancel, "text");
    connect(cancel, &QPushButton::clicked, this, &EditProfileScreen::cancelPhoneEditor);
    ev->addWidget(cancel, 0, Qt::AlignRight);
    v->addWidget(m_phoneEditor);

    auto *card = new SectionCard(QStringLiteral("verified_user"), QStringLiteral("账号安全"), content);
    card->setObjectName(QStringLiteral("securityCard"));
    return card;
}

// Returns the texts as typed; trimming is left to EditProfileLogic. The phone field is read even
// while the editor is closed, so it has to match m_bound then, or save() would see a phone change.
EditProfileLogic::Form EditProfileScreen::form() const
{
    EditProfileLogic::Form f;
    f.nickname = m_nickname->text();
    f.username = m_username->text();
    f.bio = m_bio->toPlainText();
    f.newPhone = m_phone->text();
    f.code = m_code->text();
    f.boundPhone = m_bound;
    return f;
}

// A bound number shows masked while the editor is closed and gives way to a hint while it is open;
// with no bound number the same hint shows in both states. The code row depends on the typed
// number: opening the editor on a bound number shows no code row, and changing one digit brings it
// up.
void EditProfileScreen::refreshPhone()
{
    const bool bound = !m_bound.isEmpty();
    if (bound && !m_editorOpen)
        m_phoneLine->setText(maskPhone(m_bound));
    else
        m_phoneLine->setText(bound ? QStringLiteral("更换后需短信验证") : QStringLiteral("未绑定，绑定后可用验证码登录"));
    m_phoneOpen->setText(bound ? QStringLiteral("更换") : QStringLiteral("绑定"));
    m_phoneOpen->setVisible(!m_editorOpen);
    m_phoneEditor->setVisible(m_editorOpen);
    m_codeRow->setVisible(m_editorOpen && EditProfileLogic::isPhoneChange(form()));
    m_codeButton->setSending(m_sending);
}

void EditProfileScreen::openPhoneEditor()
{
    m_editorOpen = true;
    refreshPhone();
    // Focus is set after the refresh, which shows the field and hides the button just pressed,
    // since hiding a focused widget makes Qt move the focus elsewhere. With everything selected,
    // the first key replaces the old number.
    m_phone->setFocus();
    m_phone->selectAll();
}

void EditProfileScreen::cancelPhoneEditor()
{
    m_editorOpen = false;
    // Putting the bound number back is what cancels the change, since decideSave() does not know
    // whether the editor is open.
    m_phone->setText(m_bound);
    m_code->clear();
    m_debugNote->setCode({});
    m_countdown->stop();
    // Needed although textChanged also leads here: setText() emits nothing when the field already
    // held the bound number.
    refreshPhone();
}

void EditProfileScreen::showEvent(QShowEvent *event)
{
    ProfilePage::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // A widget can be shown many times, but the fetch is tried only on the first. It starts from
    // the event loop, after the show event has been handled, and with `this` as context the call
    // is dropped if the screen goes first.
    if (m_bound.isEmpty())
        QTimer::singleShot(0, this, [this] { startDetached(fetchBoundPhone(), "EditProfileScreen: phone"); });
}

QCoro::Task<void> EditProfileScreen::fetchBoundPhone()
{
    AuthProvider *auth = &m_context.auth();
    if (!auth)
        co_return;
    QPointer<EditProfileScreen> self(this);
    co_await auth->fetchUser();
    if (!self)
        co_return;
    const QString phone = ProfileUser::text(auth->user(), "phone");
    // save() may have bound a number during the wait, and that one is kept.
    if (phone.isEmpty() || !m_bound.isEmpty())
        co_return;
    m_bound = phone;
    // With the editor open, the field may hold a number being typed, which must not be
    // overwritten.
    if (!m_editorOpen)
        m_phone->setText(phone);
    refreshPhone();
}

QCoro::Task<void> EditProfileScreen::requestCode()
{
    AuthProvider *auth = &m_context.auth();
    // Nothing happens while a code is being sent or the countdown runs, so a double press sends
    // one request.
    if (!auth || m_sending || m_countdown->isRunning())
        co_return;
    const QString phone = m_phone->text().trimmed();
    if (phone.size() != 11) {
        showAppToast(this, QStringLiteral("请输入 11 位手机号"), {.error = true});
        co_return;
    }
    QPointer<EditProfileScreen> self(this);
    m_sending = true;
    refreshPhone();
    const QString purpose = QStringLiteral("bind");
    const std::optional<QString> code = co_await auth->sendSmsCode(phone, purpose);
    if (!self)
        co_return;
    m_sending = false;
    // Success is judged by the absence of an error and not by the returned code, which may be
    // missing; the debug note then gets an empty text. The countdown starts only on success, so a
    // failed request can be repeated at once.
    const std::optional<QString> error = auth->error();
    if (!error || error->isEmpty()) {
        m_countdown->start();
        m_debugNote->setCode(code.value_or(QString()));
    } else {
        showAppToast(this, *error, {.error = true});
    }
    refreshPhone();
}

QCoro::Task<void> EditProfileScreen::save()
{
    AuthProvider *auth = &m_context.auth();
    if (!auth || m_saving)
        co_return;
    const EditProfileLogic::Save decision = EditProfileLogic::decideSave(m_record, form());
    if (decision.kind == EditProfileLogic::Save::Kind::Refuse) {
        showAppToast(this, decision.error, {.error = true});
        co_return;
    }
    if (decision.kind == EditProfileLogic::Save::Kind::Close) {
        leave();
        co_return;
    }
    QPointer<EditProfileScreen> self(this);
    // Kept apart from `self` because the success toast is attached to the window: it is shown just
    // as this screen leaves.
    QPointer<QWidget> window(this->window());
    // Set before the wait, so that a second press returns at the top instead of sending the change
    // twice.
    m_saving = true;
    m_save->setBusy(true);
    const bool ok = co_await auth->updateProfile(decision.change);
    if (!self)
        co_return;
    m_saving = false;
    m_save->setBusy(false);
    if (!ok) {
        const std::optional<QString> error = auth->error();
        showAppToast(this, error && !error->isEmpty() ? *error : QStringLiteral("更新失败"), {.error = true});
        co_return;
    }
    // decideSave() fills change.phone whenever phoneChange is true, so it can be dereferenced.
    // Once m_bound equals the typed number, the form no longer counts as a phone change.
    if (decision.phoneChange) {
        m_bound = *decision.change.phone;
        m_editorOpen = false;
        m_code->clear();
        m_countdown->stop();
        refreshPhone();
    }
    if (window)
        showAppToast(window, decision.phoneChange ? QStringLiteral("手机号已更换") : QStringLiteral("资料已更新"),
                     {.success = true});
    leave();
}

QCoro::Task<void> EditProfileScreen::changeAvatar()
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    QPointer<EditProfileScreen> self(this);
    QCoro::Task<void> shown = stack->pushAndWait(new EditAvatarScreen(m_context), QStringLiteral("/profile/avatar"));
    // The wait gives no result that tells whether a picture was uploaded, so the user record is
    // fetched again in either case.
    co_await std::move(shown);
    AuthProvider *auth = &m_context.auth();
    if (!self || !auth)
        co_return;
    co_await auth->fetchUser();
    if (!self)
        co_return;
    const std::optional<Json> user = auth->user();
    // Only these keys are copied into m_record, and only where the fetched record has them; text
    // already typed in the fields stays. The avatar below is then set from the merged record.
    for (const char *key : {"avatar", "avatar_url", "nickname"}) {
        if (user && user->is_object() && user->contains(key))
            m_record[key] = (*user)[key];
    }
    m_avatar->setAvatar(ProfileUser::avatarUrl(m_context.authService().baseUrl(), ProfileUser::avatarPath(m_record)), field(m_record, "username"));
}
