#include "providers/reminder_wiring.h"

#include "providers/auth_provider.h"
#include "services/local_notification_service.h"
#include "services/reminder_service.h"

namespace {

// A plain function, not a capturing lambda coroutine: its parameters live in
// the coroutine frame.
QCoro::Task<void> stopReminders(ReminderService *reminders, LocalNotificationService *notifications)
{
    reminders->stop();
    notifications->cancelAll();
    co_return;
}

} // namespace

void connectRemindersToLogout(AuthProvider &auth, ReminderService &reminders,
                              LocalNotificationService &notifications)
{
    ReminderService *r = &reminders;
    LocalNotificationService *n = &notifications;
    auth.addLogoutHook([r, n] { return stopReminders(r, n); });
}
