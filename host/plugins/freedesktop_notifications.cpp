/*
 * Holds notifications until they fall due, then asks the desktop's notification server over D-Bus
 * to show them. Scheduling and cancelling change the pending table and point one timer at its
 * earliest entry; when the timer fires, due entries are taken out, sent, and the timer is armed
 * again. Server ids arrive later, in asynchronous replies, and are kept in m_shown so that a
 * notification can be replaced or closed. A generation number for each app id tells a reply that
 * is still wanted from one that a cancel has overtaken.
 */
#include "freedesktop_notifications.h"
#include "plugin_log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

#include <algorithm>
#include <limits>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

// The wait is held between 1 ms and the largest int, because rearm casts it to the int that QTimer
// takes. The lower bound keeps the timer from firing without pause while a far-off entry waits.
FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection &bus, std::chrono::milliseconds maxWait,
                                                   QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_maxWait(std::clamp<std::chrono::milliseconds>(maxWait, std::chrono::milliseconds(1),
                                                      std::chrono::milliseconds(std::numeric_limits<int>::max())))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FreedesktopNotifications::fireDue);
    // The SLOT text is matched by name and argument types at run time, so renaming
    // onNotificationClosed or changing its arguments breaks this without a compile error.
    if (m_bus.isConnected())
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<bool> FreedesktopNotifications::initialize()
{
    if (!m_bus.isConnected()) {
        qCDebug(lcPlugins) << "FreedesktopNotifications: no session bus; notifications cannot be shown";
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> FreedesktopNotifications::requestPermission()
{
    // The desktop asks no permission for notifications.
    co_return true;
}

void FreedesktopNotifications::schedule(int id, const QString &title, const QString &body, const QDateTime &when)
{
    // Leaves before anything changes: an entry already waiting under this id keeps its old text
    // and time.
    if (!when.isValid()) {
        qCDebug(lcPlugins) << "FreedesktopNotifications: notification" << id << "has no valid time; not scheduled";
        return;
    }
    m_generation[id] = m_nextGeneration++;
    m_pending.insert(id, Pending{title, body, when});
    // A time already past is shown at the next turn of the event loop.
    rearm();
}

void FreedesktopNotifications::cancel(int id)
{
    // The number changes even when nothing is waiting. A Notify call may still be under way, with
    // no server id yet for close to use; its reply then sees the new number and closes the
    // notification itself.
    m_generation[id] = m_nextGeneration++;
    m_pending.remove(id);
    close(id);
    rearm();
}

void FreedesktopNotifications::cancelAll()
{
    for (auto it = m_generation.begin(); it != m_generation.end(); ++it)
        it.value() = m_nextGeneration++;
    m_pending.clear();
    // The keys are copied first because close erases from m_shown.
    const QList<int> shown = m_shown.keys();
    for (int id : shown)
        close(id);
    rearm();
}

qint64 FreedesktopNotifications::armedIntervalMs() const
{
    return m_timer.isActive() ? m_timer.interval() : -1;
}

void FreedesktopNotifications::rearm()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    QDateTime earliest;
    for (const Pending &p : std::as_const(m_pending))
        if (!earliest.isValid() || p.when < earliest)
            earliest = p.when;
    // Negative for a time already past, which the clamp turns into 0. With a limit of 300000 ms,
    // an entry one hour away gives 3600000 and waits 300000; fireDue then finds nothing due and
    // arms the timer again.
    const qint64 untilDue = QDateTime::currentDateTime().msecsTo(earliest);
    // QTimer takes an int of milliseconds (about 24 days); waiting in
    // pieces also re-checks the wall clock after the computer slept.
    const qint64 wait = std::clamp<qint64>(untilDue, 0, m_maxWait.count());
    m_timer.start(int(wait));
}

void FreedesktopNotifications::fireDue()
{
    ++m_wakes;
    const QDateTime now = QDateTime::currentDateTime();
    // Ids are collected first, since taking entries out would upset the iteration over m_pending.
    QList<int> due;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (it->when <= now)
            due << it.key();
    // Earliest first, so overdue notifications appear in the order of their times. The sort must
    // come before the loop below, as it looks the times up in m_pending.
    std::sort(due.begin(), due.end(), [this](int a, int b) { return m_pending[a].when < m_pending[b].when; });
    for (int id : due)
        show(id, m_pending.take(id));
    rearm();
}

void FreedesktopNotifications::show(int id, const Pending &pending)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    // The second argument is the server id to replace, with 0 asking for a new notification. The
    // final -1 leaves the display time to the server. The explicit uint, int and uchar types
    // matter, because D-Bus checks argument types.
    call << QStringLiteral("Tallymere") << uint(m_shown.value(id, 0)) << QString() << pending.title << pending.body
         << QStringList() << hints << int(-1);
    // Remembered as it is at sending, for comparison when the reply comes.
    const quint64 generation = m_generation.value(id);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCDebug(lcPlugins).noquote() << "FreedesktopNotifications: the notification server did not show notification" << id
                               << ":" << reply.error().message();
            return;
        }
        const uint serverId = reply.value();
        // Example: id 7 is sent with generation 3 and cancelled before the reply, which makes it
        // 4. The numbers differ and nothing waits under 7, so the new notification is closed
        // below.
        if (m_generation.value(id) == generation || m_pending.contains(id)) {
            // Current, or replaced by one still waiting, which will then
            // replace this one on screen.
            m_shown.insert(id, serverId);
            return;
        }
        // Cancelled while the server was showing it.
        QDBusMessage closeCall = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                QStringLiteral("CloseNotification"));
        closeCall << serverId;
        m_bus.asyncCall(closeCall);
    });
}

void FreedesktopNotifications::close(int id)
{
    // Does nothing for an id that is not on screen. The entry goes at once, without waiting for
    // the server's closed signal, which then finds no match.
    const auto it = m_shown.find(id);
    if (it == m_shown.end())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << it.value();
    m_shown.erase(it);
    m_bus.asyncCall(call);
}

void FreedesktopNotifications::onNotificationClosed(uint serverId, uint reason)
{
    // The table is keyed by app id, so the server id has to be searched for. An id not in the
    // table is ignored.
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it.value() == serverId) {
            m_shown.erase(it);
            return;
        }
    }
}
