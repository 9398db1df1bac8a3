#pragma once

class AuthProvider;
class LocalNotificationService;
class ReminderService;

// Logging out stops the reminder service and cancels every scheduled
// notification: registers that as a logout hook of `auth`. Null services
// mean the process-wide ones. Called once at start-up.
void connectRemindersToLogout(AuthProvider &auth, ReminderService *reminders = nullptr,
                              LocalNotificationService *notifications = nullptr);
