#pragma once

#include "logic/record_fields.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

// An OpenAI-compatible chat endpoint the service may ask before falling back
// to its rules. Its address, model and key come from the environment
// (TALLYMERE_AI_URL, TALLYMERE_AI_MODEL, TALLYMERE_AI_KEY) or from a config
// file of the operator, never from the repository. Only the request and
// reply shapes live here; the call itself is made by the route.
namespace logic {

struct AiEndpointConfig {
    QString url;    // base ("https://host/v1") or the full ".../chat/completions"
    QString model;
    QString key;    // may be empty for a local endpoint that needs none
    int timeoutSeconds = 60;
};

// From TALLYMERE_AI_URL / TALLYMERE_AI_MODEL / TALLYMERE_AI_KEY (and
// TALLYMERE_AI_TIMEOUT, seconds); none unless the URL and the model are set.
std::optional<AiEndpointConfig> aiConfigFromEnvironment(
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// From a config object {"url", "model", "key", "timeout_seconds"}, or one
// holding such an object under "ai"; none unless url and model are texts.
std::optional<AiEndpointConfig> aiConfigFromJson(const Json &config);

// Why the endpoint cannot be used, or empty: the URL must be https, or http
// to a loopback host only (the key must not travel in clear), and a model
// must be named.
QString aiConfigProblem(const AiEndpointConfig &config);

// The chat completions address: the URL as is when it already ends with
// "/chat/completions", else the URL + "/chat/completions".
QUrl chatCompletionsUrl(const AiEndpointConfig &config);

// Content-Type and, with a key, "Authorization: Bearer <key>".
std::vector<std::pair<QByteArray, QByteArray>> chatRequestHeaders(const AiEndpointConfig &config);

// {"model", "messages": [{"role": "system", …}, {"role": "user", …}],
//  "temperature"}.
Json chatRequestBody(const AiEndpointConfig &config, const QString &systemPrompt, const QString &userPrompt,
                     double temperature = 0.2);

// The text of the first choice of a chat completions reply body, or none
// (not JSON, an error object, no choices, empty text).
std::optional<QString> chatReplyContent(const QByteArray &body);

// For logs: model and host, and whether a key is set; never the key.
QString describeAiConfig(const AiEndpointConfig &config);

} // namespace logic
