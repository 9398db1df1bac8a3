#pragma once

#include "logic/ai_endpoint.h"

#include <QString>

#include <optional>

namespace srv {

// The AI endpoint the operator configured: TALLYMERE_AI_URL /
// TALLYMERE_AI_MODEL / TALLYMERE_AI_KEY in the environment, else the file
// `ai.json` in the data folder ({"url", "model", "key", "timeout_seconds"}),
// read on every call so a change needs no restart. None when neither is
// set or the setting cannot be used (an http URL to another host would send
// the key in clear); the reason is logged once, never the key.
std::optional<logic::AiEndpointConfig> configuredAiEndpoint(const QString &dataDir);

// Asks the chat endpoint and waits for the answer's text, on a thread of its
// own (the calling worker's event loop does not run meanwhile, so no other
// request is served re-entrantly). None on any failure: no connection, a
// status other than 200, a reply without text, or the configured time-out.
inline constexpr int kMaxPromptChars = 24000;   // longer user prompts are cut
std::optional<QString> askAi(const logic::AiEndpointConfig &config, const QString &systemPrompt,
                             const QString &userPrompt);

} // namespace srv
