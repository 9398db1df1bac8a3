/*
 * Turns mouse drags and touchpad scrolls past the top into triggered(). Watched areas send their
 * events through eventFilter(), which judges a drag by its press and release points and passes
 * wheel turns to wheel(), where the distance adds up over several events. The press and wheel
 * state is shared by all watched areas.
 */
#include "controls/pull_to_refresh.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

PullToRefresh::PullToRefresh(QObject *parent)
    : QObject(parent)
{
}

bool PullToRefresh::wheel(const QWheelEvent &event, bool atTop)
{
    bool fired = false;
    if (atTop && !event.pixelDelta().isNull() && event.pixelDelta().y() > 0) {
        m_wheelPull += event.pixelDelta().y();
        // With kThreshold at 80, deltas of 90 and 70 add up to 160 and fire; m_wheelFired then
        // keeps the rest of that scroll quiet.
        if (!m_wheelFired && m_wheelPull >= kThreshold * 2) {
            m_wheelFired = true;
            fired = true;
        }
    } else {
        m_wheelPull = 0;
    }
    if (event.phase() == Qt::ScrollEnd || (event.phase() == Qt::NoScrollPhase && event.pixelDelta().isNull())) {
        m_wheelPull = 0;
        m_wheelFired = false;
    }
    if (fired)
        emit triggered();
    return fired;
}

void PullToRefresh::watch(QWidget *area, std::function<bool()> atTop)
{
    if (!area)
        return;
    if (atTop)
        m_atTop.insert(area, std::move(atTop));
    // The area is already being destroyed here, so its pointer serves only as a key and for
    // comparison.
    connect(area, &QObject::destroyed, this, [this](QObject *gone) {
        m_atTop.remove(gone);
        if (m_pressArea == gone)
            m_pressArea = nullptr;
    });
    area->installEventFilter(this);
}

bool PullToRefresh::atTop(QObject *area) const
{
    const auto it = m_atTop.constFind(area);
    return it == m_atTop.constEnd() || (*it)();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The top is tested at the press, not at the release: a drag that begins further down the
        // content never counts, even if it ends at the top.
        m_pressArea = mouse->button() == Qt::LeftButton && atTop(watched) ? watched : nullptr;
        m_pressPos = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const bool pulled = m_pressArea == watched && mouse->button() == Qt::LeftButton
                            && reaches(m_pressPos, mouse->globalPosition().toPoint());
        if (mouse->button() == Qt::LeftButton)
            m_pressArea = nullptr;
        if (pulled)
            emit triggered();
        break;
    }
    case QEvent::Wheel:
        wheel(*static_cast<QWheelEvent *>(event), atTop(watched));
        break;
    default:
        break;
    }
    // The base filter does not consume the event, so the area still handles its own clicks and
    // scrolling.
    return QObject::eventFilter(watched, event);
}
