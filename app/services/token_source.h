#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Where services read the signed-in account from, at the moment of each
// request. AuthProvider implements it for the program; tests and tools use
// FixedTokenSource (services/fixed_token_source.h). Services never keep a
// copy of the token, so a sign-in, a refresh or a logout reaches every
// service at once.
class TokenSource {
public:
    virtual ~TokenSource() = default;

    // The bearer token sent with each request; none while signed out.
    virtual std::optional<QString> token() const = 0;
    // The signed-in user's id as text; empty while signed out.
    virtual QString userId() const = 0;
    // The service refused the token (it answered 401). Forgets the stored
    // sign-in; never throws. Called once per refused request, on the thread
    // that made the request.
    virtual QCoro::Task<void> tokenRejected() = 0;
};
