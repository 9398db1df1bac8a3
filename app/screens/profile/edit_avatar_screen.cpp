/*
 * Lets the user replace the profile picture: pick, preview, upload, then refresh the user record.
 * Both buttons start pickAndUpload(), a coroutine that leaves early with a toast when the picker
 * reports no usable image, and otherwise runs the preview decoding and the upload side by side.
 * setUploading() ties m_uploading to the look of the controls, so an exit after it was switched on
 * has to switch it off again while the screen still exists. The screen can be destroyed during a
 * wait, hence the QPointer.
 */
#include "screens/profile/edit_avatar_screen.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_card.h"
#include "controls/app_toast.h"
#include "controls/avatar_view.h"
#include "controls/busy_indicator.h"
#include "controls/material_icon.h"
#include "platform/platform.h"
#include "providers/auth_provider.h"
#include "screens/profile/profile_user.h"
#include "services/auth_service.h"
#include "services/avatar_cache.h"
#include "services/fire_and_forget.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

EditAvatarScreen::EditAvatarScreen(AppContext &context, QWidget *parent)
    : ProfilePage(QStringLiteral("修改头像"), parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("editAvatarScreen"));
    auto *card = new AppCard;
    card->setObjectName(QStringLiteral("avatarCard"));
    card->column()->setSpacing(16);
    card->column()->setContentsMargins(24, 32, 24, 28);

    auto *holder = new QWidget;
    holder->setFixedSize(kAvatarSize, kAvatarSize);
    // Sibling widgets stack in the order they are created, so the badge and the busy indicator,
    // made after the avatar in the same holder, lie over it. Both are moved to 120 - 36 = 84 on
    // each axis, the bottom right corner.
    m_avatar = new AvatarView(m_context.avatars(), kAvatarSize, holder);
    m_avatar->setObjectName(QStringLiteral("largeAvatar"));
    m_badge = new QToolButton(holder);
    m_badge->setObjectName(QStringLiteral("cameraBadge"));
    m_badge->setToolTip(QStringLiteral("选择图片上传"));
    m_badge->setCursor(Qt::PointingHandCursor);
    m_badge->setIcon(MaterialIcon::icon(u"photo_camera", Qt::white, 18));
    m_badge->setIconSize(QSize(18, 18));
    m_badge->setFixedSize(36, 36);
    m_badge->setStyleSheet(QStringLiteral("QToolButton { background: #4A90D9; border: 2px solid white; border-radius: 18px; }"
                                          "QToolButton:focus { border-color: #2C5F8E; }"));
    m_badge->move(kAvatarSize - 36, kAvatarSize - 36);
    m_badgeBusy = new BusyIndicator(36, QColor::fromRgba(Theme::kPrimary), holder);
    m_badgeBusy->move(kAvatarSize - 36, kAvatarSize - 36);
    m_badgeBusy->hide();
    card->column()->addWidget(holder, 0, Qt::AlignHCenter);

    m_choose = new QPushButton(QStringLiteral("选择图片上传"));
    m_choose->setObjectName(QStringLiteral("chooseImageButton"));
    m_choose->setCursor(Qt::PointingHandCursor);
    m_choose->setMinimumHeight(44);
    m_choose->setMinimumWidth(200);
    Theme::setVariant(m_choose, "primary");
    card->column()->addWidget(m_choose, 0, Qt::AlignHCenter);
    auto *note = new QLabel(QStringLiteral("支持 JPG / PNG / WebP，最大 5MB"));
    note->setObjectName(QStringLiteral("avatarNote"));
    note->setFont(Theme::font(Theme::kFontCaption));
    note->setStyleSheet(QStringLiteral("color: #8A9099;"));
    note->setAlignment(Qt::AlignCenter);
    card->column()->addWidget(note);
    column()->addWidget(card);
    column()->addStretch(1);

    const std::optional<Json> user =
        m_context.auth().user();
    m_avatar->setAvatar(ProfileUser::avatarUrl(m_context.authService().baseUrl(), ProfileUser::avatarPath(user)), ProfileUser::letterName(user));

    for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_badge), static_cast<QAbstractButton *>(m_choose)})
        connect(button, &QAbstractButton::clicked, this,
                [this] { startDetached(pickAndUpload(), "EditAvatarScreen: upload"); });
}

// The badge and the busy indicator share one place, so one is shown exactly when the other is
// hidden. The larger button stays visible and is only disabled.
void EditAvatarScreen::setUploading(bool uploading)
{
    m_uploading = uploading;
    m_badge->setVisible(!uploading);
    m_badgeBusy->setVisible(uploading);
    m_choose->setEnabled(!uploading);
}

QCoro::Task<void> EditAvatarScreen::pickAndUpload()
{
    if (m_uploading)
        co_return;
    // The coroutine can outlive the screen, so after a wait `self` has to be checked before a
    // member is used.
    QPointer<EditAvatarScreen> self(this);
    ImagePicker *picker = Platform::current().imagePicker;
    PickedImage picked;
    if (picker) {
        auto picking = picker->pickImage(AuthService::kMaxAvatarBytes);
        picked = co_await std::move(picking);
    }
    if (!self)
        co_return;
    switch (picked.outcome) {
    case PickedImage::Outcome::Picked:
        break;
    case PickedImage::Outcome::TooLarge:
        showAppToast(this, QStringLiteral("图片不能超过 5MB"), {.error = true});
        co_return;
    case PickedImage::Outcome::Unreadable:
        showAppToast(this, QStringLiteral("无法读取所选图片"), {.error = true});
        co_return;
    case PickedImage::Outcome::Cancelled:
        showAppToast(this, QStringLiteral("未选择图片"), {.error = true});
        co_return;
    }
    setUploading(true);
    AuthProvider *auth = &m_context.auth();
    const std::optional<QString> token = auth ? auth->token() : std::nullopt;
    if (!token) {
        setUploading(false);
        co_return;
    }
    // The chosen picture at once, decoded off the UI thread.
    QCoro::Task<std::optional<QImage>> preview = AvatarCache::decode(picked.bytes, m_avatar->pixelSize());
    AuthService &service = m_context.authService();
    // Started after decode(), which needs the bytes that are moved away here. Both tasks are under
    // way before either is awaited, so a slow upload does not hold back the preview.
    QCoro::Task<AuthService::AvatarUpload> uploading = service.uploadAvatar(std::move(picked.bytes));
    const std::optional<QImage> shown = co_await std::move(preview);
    // There is no early return here: when the screen is gone, only the preview is skipped and the
    // upload is still awaited to its end.
    if (self && shown && m_uploading)
        m_avatar->setImage(*shown);
    const AuthService::AvatarUpload result = co_await std::move(uploading);
    if (!self)
        co_return;
    // An upload that brings no path counts as failed, and result.message is then the text shown.
    if (!result.avatarPath) {
        // Back to the avatar the service still has.
        m_avatar->reload();
        setUploading(false);
        showAppToast(this, result.message, {.error = true});
        co_return;
    }
    const std::optional<Json> user = auth->user();
    // The path comes from the upload's answer, because the user record is fetched again only at
    // the end.
    m_avatar->setAvatar(ProfileUser::avatarUrl(m_context.authService().baseUrl(), *result.avatarPath), ProfileUser::letterName(user));
    setUploading(false);
    showAppToast(this, QStringLiteral("头像上传成功"), {.success = true});
    // Runs last, with the controls already released. Nothing of the screen is used after it, so
    // `self` needs no further check.
    co_await auth->fetchUser();
}
