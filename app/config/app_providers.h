#pragma once

class AuthProvider;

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

// To be published here as their Parts land, each created with its default
// constructor the first time a screen asks for it and living until the
// program ends: PersonProvider, TaskProvider, TransactionProvider,
// BudgetProvider, OnboardingProvider.

} // namespace AppProviders
