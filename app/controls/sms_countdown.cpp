/*
 * Counts whole seconds down with a QTimer and reports through changed(), which start() emits even
 * for 0.
 */
#include "controls/sms_countdown.h"

#include <QTimer>

#include <algorithm>

SmsCountdown::SmsCountdown(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SmsCountdown::tick);
}

void SmsCountdown::start(int seconds)
{
    // Stopped first, so a restart gets a full first second.
    m_timer->stop();
    m_seconds = std::max(0, seconds);
    if (m_seconds > 0)
        m_timer->start();
    emit changed(m_seconds);
}

void SmsCountdown::stop()
{
    m_timer->stop();
    // Stopping an idle countdown emits nothing.
    if (m_seconds == 0)
        return;
    m_seconds = 0;
    emit changed(0);
}

void SmsCountdown::tick()
{
    if (m_seconds > 0)
        --m_seconds;
    if (m_seconds == 0)
        m_timer->stop();
    emit changed(m_seconds);
}
