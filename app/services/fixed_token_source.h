#pragma once

#include "services/token_source.h"

#include <functional>

// A token source holding a given account: tests, benchmarks and tools that
// talk to the service without the sign-in flow. Counts refusals.
class FixedTokenSource : public TokenSource {
public:
    explicit FixedTokenSource(std::optional<QString> token = std::nullopt, QString userId = {})
        : m_token(std::move(token))
        , m_userId(std::move(userId))
    {
    }

    void setToken(std::optional<QString> token) { m_token = std::move(token); }
    void setUserId(QString userId) { m_userId = std::move(userId); }
    // Signed out: no token and no user.
    void clear()
    {
        m_token.reset();
        m_userId.clear();
    }

    std::optional<QString> token() const override { return m_token; }
    QString userId() const override { return m_userId; }
    QCoro::Task<void> tokenRejected() override
    {
        ++m_rejections;
        if (onRejected)
            onRejected();
        co_return;
    }

    // How many requests were refused with 401 so far.
    int rejections() const { return m_rejections; }
    // Run on each refusal (after counting).
    std::function<void()> onRejected;

private:
    std::optional<QString> m_token;
    QString m_userId;
    int m_rejections = 0;
};
