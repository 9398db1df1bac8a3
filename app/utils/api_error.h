#pragma once

#include "models/json.h"

#include <QString>

#include <exception>
#include <optional>

// The one source of the short Chinese sentences users see for failures.
struct AppError {
    // Message for a failed HTTP answer: a non-blank `detail` (trimmed) wins,
    // otherwise a text chosen by the status.
    static QString httpStatus(int status, const std::optional<QString> &detail = std::nullopt);
    // The service's own error text from a decoded JSON body: the first of the
    // object members "detail", "error", "message" that is a non-blank text,
    // trimmed; none for anything else.
    static std::optional<QString> detail(const Json &body);
    // Message for any failure a feature caught. Time-outs, transport and
    // format failures of the HTTP layer are recognised by type; other errors
    // by well-known words in their text; anything else gives `fallback`.
    static QString from(std::exception_ptr error, const QString &fallback = QStringLiteral("操作失败，请稍后重试"));
    static QString from(const std::exception &error, const QString &fallback = QStringLiteral("操作失败，请稍后重试"));

    static inline const QString kTimeout = QStringLiteral("请求超时，请检查网络后重试");
    static inline const QString kNetwork = QStringLiteral("网络连接失败，请检查网络后重试");
    static inline const QString kFormat = QStringLiteral("服务器返回数据异常，请稍后重试");
};
