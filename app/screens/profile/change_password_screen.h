#pragma once

#include "screens/profile/change_password_logic.h"
#include "screens/profile/profile_page.h"

#include <QString>

#include <QCoroTask>

class AppContext;
class AsyncSubmitButton;
class DebugCodeNote;
class FormField;
class PasswordStrengthBar;
class QLabel;
class SmsCodeButton;
class SmsCountdown;

// "修改密码": by the old password, or, when a phone number is bound, by an
// SMS code to it. The new password shows its strength as it is typed; each
// field says under it what is wrong. After a change the user is signed
// out and the login screen shows.
class ChangePasswordScreen : public ProfilePage {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(AppContext &context, QWidget *parent = nullptr);

    bool usesPhonePath() const { return !m_bound.isEmpty(); }
    QString boundPhone() const { return m_bound; }
    bool isSubmitting() const { return m_submitting; }
    bool isSending() const { return m_sending; }
    SmsCountdown *countdown() const { return m_countdown; }
    ChangePasswordLogic::Input input() const;

    // Sets the bound number (and with it the path).
    void setBoundPhone(const QString &phone);
    QCoro::Task<void> requestCode();
    QCoro::Task<void> submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppContext &m_context;
    QCoro::Task<void> refreshUser();
    void refreshCodeButton();

    QString m_bound;
    bool m_submitting = false;
    bool m_sending = false;
    bool m_started = false;
    SmsCountdown *m_countdown;

    QWidget *m_phonePath;
    QLabel *m_phoneLine;
    FormField *m_code;
    SmsCodeButton *m_codeButton;
    DebugCodeNote *m_debugNote;
    QWidget *m_passwordPath;
    FormField *m_old;
    FormField *m_new;
    PasswordStrengthBar *m_strength;
    FormField *m_confirm;
    AsyncSubmitButton *m_submit;
};
