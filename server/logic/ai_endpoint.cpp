/*
 * Prepares a chat completions request and reads its reply, without any network access. A
 * configuration is loaded from the environment or from JSON, aiConfigProblem judges it, and the
 * URL, headers and body are built from it; chatReplyContent then takes the text out of the answer.
 * The loaders check only that URL and model are present, and the builders check nothing, so
 * aiConfigProblem has to be asked before a request goes out.
 */
#include "logic/ai_endpoint.h"

#include "http/json.h"

#include <QHostAddress>

namespace logic {

namespace {

// Does not resolve names: a host passes only as the word localhost, in any case, or as a literal
// loopback address. Any other name leaves the QHostAddress null and is refused, even if it would
// resolve to this machine.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<AiEndpointConfig> aiConfigFromEnvironment(const QProcessEnvironment &env)
{
    AiEndpointConfig config;
    config.url = env.value(QStringLiteral("TALLYMERE_AI_URL")).trimmed();
    config.model = env.value(QStringLiteral("TALLYMERE_AI_MODEL")).trimmed();
    config.key = env.value(QStringLiteral("TALLYMERE_AI_KEY")).trimmed();
    bool ok = false;
    const int timeout = env.value(QStringLiteral("TALLYMERE_AI_TIMEOUT")).toInt(&ok);
    // A missing variable, text that is no whole number, zero and negative values all leave the
    // default of 60 seconds.
    if (ok && timeout > 0)
        config.timeoutSeconds = timeout;
    if (config.url.isEmpty() || config.model.isEmpty())
        return std::nullopt;
    return config;
}

std::optional<AiEndpointConfig> aiConfigFromJson(const Json &config)
{
    // An object under "ai" replaces the outer one completely; members beside it are not consulted
    // to fill gaps.
    const Json &ai = field(config, "ai").is_object() ? field(config, "ai") : config;
    AiEndpointConfig out;
    out.url = textOf(field(ai, "url")).trimmed();
    out.model = textOf(field(ai, "model")).trimmed();
    out.key = textOf(field(ai, "key")).trimmed();
    if (const auto timeout = intOf(field(ai, "timeout_seconds")); timeout && *timeout > 0)
        out.timeoutSeconds = *timeout;
    if (out.url.isEmpty() || out.model.isEmpty())
        return std::nullopt;
    return out;
}

QString aiConfigProblem(const AiEndpointConfig &config)
{
    // Strict mode rejects a malformed URL, where QUrl's default mode would try to repair it.
    const QUrl url(config.url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("AI endpoint URL is not a valid URL");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!isLoopbackHost(url.host()))
            return QStringLiteral("AI endpoint URL must use https (http only to a loopback host)");
    } else if (scheme != QLatin1String("https")) {
        return QStringLiteral("AI endpoint URL must use https");
    }
    // The messages are fixed texts that quote nothing from the configuration, so credentials found
    // here are not repeated in them.
    if (!url.userInfo().isEmpty())
        return QStringLiteral("AI endpoint URL must not carry credentials; use TALLYMERE_AI_KEY");
    if (config.model.isEmpty())
        return QStringLiteral("AI endpoint model is not set");
    return {};
}

QUrl chatCompletionsUrl(const AiEndpointConfig &config)
{
    QString url = config.url.trimmed();
    // Slashes go before the suffix test, so a full address with a trailing slash is still
    // recognised and a base ending in "v1/" does not produce a double slash.
    while (url.endsWith(u'/'))
        url.chop(1);
    if (!url.endsWith(QLatin1String("/chat/completions")))
        url += QStringLiteral("/chat/completions");
    return QUrl(url);
}

std::vector<std::pair<QByteArray, QByteArray>> chatRequestHeaders(const AiEndpointConfig &config)
{
    std::vector<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    // Without a key the header is left out entirely rather than sent with an empty token.
    if (!config.key.isEmpty())
        headers.emplace_back("Authorization", "Bearer " + config.key.toUtf8());
    return headers;
}

Json chatRequestBody(const AiEndpointConfig &config, const QString &systemPrompt, const QString &userPrompt,
                     double temperature)
{
    return Json{{"model", config.model.toStdString()},
                {"messages", Json::array({Json{{"role", "system"}, {"content", systemPrompt.toStdString()}},
                                          Json{{"role", "user"}, {"content", userPrompt.toStdString()}}})},
                {"temperature", temperature}};
}

std::optional<QString> chatReplyContent(const QByteArray &body)
{
    const Json reply = srv::parseJson(body.toStdString());
    const Json &choices = field(reply, "choices");
    // The emptiness test must precede front(), which needs at least one element.
    if (!choices.is_array() || choices.empty())
        return std::nullopt;
    const Json &content = field(field(choices.front(), "message"), "content");
    QString text;
    // Texts of several parts are joined with nothing between them: "Good " and "day" give "Good
    // day". Content of any other type leaves text empty and ends as no reply.
    if (content.is_string()) {
        text = textOf(content);
    } else if (content.is_array()) {
        // Content given as parts: [{"type": "text", "text": …}, …].
        for (const Json &part : content)
            text += textOf(field(part, "text"));
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString describeAiConfig(const AiEndpointConfig &config)
{
    // Only scheme and host are used below, so user info, path and query of the URL stay out of the
    // log. The values go into one arg() call, so a "%2" within the model name is not taken for a
    // placeholder.
    const QUrl url(config.url);
    return QStringLiteral("model %1 at %2://%3 (%4)")
        .arg(config.model, url.scheme(), url.host(),
             config.key.isEmpty() ? QStringLiteral("no key") : QStringLiteral("key set"));
}

} // namespace logic
