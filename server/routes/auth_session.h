#pragma once

#include "http/http_request.h"
#include "store/user_store.h"

namespace srv::AuthSession {

// The answer of a successful sign-in: {"token", "token_type", "expires_at",
// "user", "device"}. The X-Device-Id/-Type/-Name headers, when sent, create
// or reactivate the device, and the token is tied to it.
Json signIn(Request &request, const UserRow &user);

// Validation shared by the account routes; 400 with a Chinese detail.
QString checkedUsername(const QString &username);
void checkPassword(const QString &password, const QString &label);
// A mainland mobile number: 11 digits starting with 1.
QString checkedPhone(const QString &phone);

} // namespace srv::AuthSession
