#pragma once

class AuthProvider;
class LocalNotificationService;
class ReminderService;

// Logging out stops the reminder service and cancels every scheduled
// notification: registers that as a logout hook of `auth`. The services
// outlive `auth`'s hooks. The application context calls it once.
void connectRemindersToLogout(AuthProvider &auth, ReminderService &reminders,
                              LocalNotificationService &notifications);
