#pragma once

class AuthProvider;
class PersonProvider;
class TaskProvider;
class TransactionProvider;
class BudgetProvider;

// The shared state objects, published once at start-up for every screen.
// A screen reads one here and listens to its changed() signal:
//
//   AuthProvider &auth = AppProviders::auth();
//   connect(&auth, &AuthProvider::changed, this, &MyScreen::refresh);
//
// Each object is one instance for the whole run; none is created anywhere
// else. Tests publish their own instance before building a screen.
namespace AppProviders {

// The AuthProvider created at start-up. Must be published.
AuthProvider &auth();
// The published AuthProvider, or null before start-up published it.
AuthProvider *authIfPublished();
// Publishes `auth` (start-up, tests); null withdraws it.
void publishAuth(AuthProvider *auth);

// The feature state objects: the published one, or else the process-wide
// instance (created the first time it is asked for, living until the program
// ends). Publishing null withdraws a published one.
PersonProvider &persons();
TaskProvider &tasks();
TransactionProvider &transactions();
BudgetProvider &budget();
void publishPersons(PersonProvider *provider);
void publishTasks(TaskProvider *provider);
void publishTransactions(TransactionProvider *provider);
void publishBudget(BudgetProvider *provider);

// OnboardingProvider is published here when the guide lands.

} // namespace AppProviders
