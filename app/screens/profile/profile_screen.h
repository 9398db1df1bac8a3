#pragma once

#include "models/json.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include <QCoroTask>

#include <optional>

class AppContext;
class AvatarView;
class DevicesSheet;
class PhoneVerificationDialog;
class ProfileMenuRow;
class QLabel;
class SmsCountdown;

// The "我" tab: the signed-in user's card (avatar, nickname, bio), the menu
// ("编辑资料", "修改密码", "操作引导", "意见反馈", "登录设备", "隐私政策",
// "版本", "注销账户") and "退出登录". The profile and the device list load
// after the first frame, and the profile again after the editor closes;
// both loads fail silently. The SMS countdown of the deletion dialog lives
// here, so the dialog opened again shows the remaining seconds.
//
// Every continuation after a request checks that the screen still exists:
// signing out or deleting the account makes the guard replace it.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDeletionWarning = QStringLiteral(
        "注销后将删除该账号及名下所有数据（联系人、任务、记账记录等），此操作不可恢复。确定要注销吗？");

    explicit ProfileScreen(AppContext &context, QWidget *parent = nullptr);
    ~ProfileScreen() override;

    const std::optional<Json> &profile() const { return m_profile; }
    const QList<Json> &devices() const { return m_devices; }
    SmsCountdown *deletionCountdown() const { return m_countdown; }
    bool isBusy() const { return m_busy; }
    ProfileMenuRow *menuRow(const QString &title) const { return m_rows.value(title); }
    AvatarView *avatar() const { return m_avatar; }

    // "暂无设备" or "<n> 台设备".
    static QString devicesSubtitle(int count);
    // "v0.6.8（点击检查更新）".
    static QString versionSubtitle();

    QCoro::Task<void> load();
    QCoro::Task<void> openEditProfile();
    QCoro::Task<void> openChangePassword();
    void openPrivacyPolicy();
    void openGuideCentre();
    QCoro::Task<void> openFeedback();
    QCoro::Task<void> openDevices();
    QCoro::Task<void> checkForUpdate();
    QCoro::Task<void> signOut();
    QCoro::Task<void> deleteAccount();

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppContext &m_context;
    QWidget *buildCard();
    QWidget *buildMenu();
    void addRow(QWidget *menu, const QString &icon, const QString &title, std::function<void()> action);
    void refresh();
    QCoro::Task<void> deactivate(QPointer<DevicesSheet> sheet, QString id, QString title);
    QCoro::Task<void> sendDeletionCode(QPointer<PhoneVerificationDialog> dialog, QString phone);
    QCoro::Task<void> verifyAndDelete(QPointer<PhoneVerificationDialog> dialog, QString code);
    QCoro::Task<void> deleteWithoutPhone();

    std::optional<Json> m_profile;
    QList<Json> m_devices;
    SmsCountdown *m_countdown;
    bool m_busy = false;
    bool m_started = false;

    AvatarView *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_bio = nullptr; // one elided line; its tooltip holds the whole text
    QHash<QString, ProfileMenuRow *> m_rows;
};
