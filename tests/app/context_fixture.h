#pragma once

// A small application context for tests that build screens: the local
// database in a temporary folder, every client aimed at `baseUrl` (nothing
// listens on the default one), and, when given, a FixedTokenSource as the
// account in place of the sign-in.

#include "context/app_context.h"
#include "services/fixed_token_source.h"

#include <QTemporaryDir>

struct ContextFixture {
    QTemporaryDir dir;
    AppContext context;

    explicit ContextFixture(const QString &baseUrl = QStringLiteral("http://127.0.0.1:9"),
                            TokenSource *tokens = nullptr)
        : context(AppContext::Options{dir.path(), baseUrl, tokens, nullptr})
    {
    }
};
