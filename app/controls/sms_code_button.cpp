/*
 * Derives the button's text, spinner and enabled state from the sending flag and the countdown.
 * The setters and the countdown's signal all end in refresh(), so new state belongs there too.
 */
#include "controls/sms_code_button.h"

#include "config/theme.h"
#include "controls/busy_indicator.h"
#include "controls/sms_countdown.h"

SmsCodeButton::SmsCodeButton(SmsCountdown *countdown, QWidget *parent)
    : QPushButton(parent)
    , m_countdown(countdown)
    , m_spinner(new BusyIndicator(18, Qt::white, this))
{
    setObjectName(QStringLiteral("smsCodeButton"));
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(112);
    setMinimumHeight(40);
    Theme::setVariant(this, "primary");
    m_spinner->hide();
    if (countdown)
        connect(countdown, &SmsCountdown::changed, this, &SmsCodeButton::refresh);
    refresh();
}

QString SmsCodeButton::labelFor(int seconds)
{
    return seconds > 0 ? QString::number(seconds) + QStringLiteral(" s") : QStringLiteral("获取验证码");
}

void SmsCodeButton::setSending(bool sending)
{
    m_sending = sending;
    refresh();
}

void SmsCodeButton::setUsableDuringCountdown(bool usable)
{
    m_usableDuringCountdown = usable;
    refresh();
}

void SmsCodeButton::refresh()
{
    // The QPointer turns null when the countdown is destroyed, which then counts as 0 seconds.
    const int seconds = m_countdown ? m_countdown->seconds() : 0;
    setText(m_sending ? QString() : labelFor(seconds));
    m_spinner->setVisible(m_sending);
    // Sending disables the button in either mode. With 30 seconds left it reads "30 s" and can be
    // pressed only if usable during the countdown.
    setEnabled(!m_sending && (m_usableDuringCountdown || seconds <= 0));
}

void SmsCodeButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The spinner is in no layout, so it is centred again on each resize.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}
