#pragma once

#include "controls/dialog_card.h"

#include <QString>

class AsyncSubmitButton;
class DebugCodeNote;
class QLabel;
class QLineEdit;
class SmsCodeButton;
class SmsCountdown;

// The dialog "手机验证" that confirms an account deletion with an SMS code:
// the bound number masked, a code field (digits only, at most 6), "取消",
// the code button (bound to the owner's countdown, usable during it) and
// "验证并注销". It only asks (codeRequested, verifyRequested); its owner
// runs the requests and sets the busy states.
class PhoneVerificationDialog : public DialogCard {
    Q_OBJECT
public:
    PhoneVerificationDialog(const QString &phone, SmsCountdown *countdown, QWidget *parent = nullptr);

    QString code() const;
    QLineEdit *codeEdit() const { return m_code; }
    SmsCodeButton *codeButton() const { return m_codeButton; }
    AsyncSubmitButton *verifyButton() const { return m_verify; }
    void setSending(bool sending);
    void setVerifying(bool verifying);
    // "调试验证码：" + code from a development service (empty hides it).
    void setDebugCode(const QString &code);
    DebugCodeNote *debugNote() const { return m_debug; }

signals:
    void codeRequested();
    void verifyRequested(const QString &code);
    void cancelled();

private:
    QLineEdit *m_code;
    SmsCodeButton *m_codeButton;
    AsyncSubmitButton *m_verify;
    DebugCodeNote *m_debug;
};
