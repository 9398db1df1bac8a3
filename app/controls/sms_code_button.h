#pragma once

#include <QPointer>
#include <QPushButton>

class BusyIndicator;
class SmsCountdown;

// The button that asks for an SMS code: "获取验证码", a small busy
// indicator while the request runs (the button is disabled then), and the
// seconds left followed by " s" while its countdown runs. By default it is
// also disabled during the countdown; setUsableDuringCountdown(true) lets a
// press send a new code and restart the countdown instead.
class SmsCodeButton : public QPushButton {
    Q_OBJECT
public:
    explicit SmsCodeButton(SmsCountdown *countdown, QWidget *parent = nullptr);

    void setSending(bool sending);
    bool isSending() const { return m_sending; }
    void setUsableDuringCountdown(bool usable);
    // The label for the state (also shown while sending, under the spinner's
    // place, to keep the width).
    static QString labelFor(int seconds);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QPointer<SmsCountdown> m_countdown;
    BusyIndicator *m_spinner;
    bool m_sending = false;
    bool m_usableDuringCountdown = false;
};
