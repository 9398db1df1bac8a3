#pragma once

#include "logic/summaries.h"
#include "logic/transaction_parser.h"

#include <QString>

#include <optional>

// What the service asks a configured AI endpoint, and how its answers are
// checked before they reach the user. Any answer that does not pass gives
// none, and the caller falls back to the rules.
namespace logic {

// Reading one bookkeeping line. Only the persons whose names appear in the
// line are sent, with the user's categories and accounts.
QString parseSystemPrompt();
QString parseUserPrompt(const QString &text, const ParseContext &context);

// The AI's answer as the members of POST /ai/parse-transaction, with
// `source` "ai": the JSON object in `content` (also inside a ``` block);
// ids that are not among the user's categories, persons or accounts are
// dropped (a category may also be named), a category of the other direction
// too; an impossible date becomes today. None when no JSON object is found
// or it names neither an amount nor a category.
std::optional<Json> readAiParseReply(const QString &content, const ParseContext &context);

// Writing a daily, monthly or yearly review from the period's facts.
QString summarySystemPrompt();
QString summaryUserPrompt(const SummaryFacts &facts);
// The review text: trimmed, without a surrounding ``` block, at most 4000
// characters; none when empty.
std::optional<QString> readAiSummaryReply(const QString &content);

} // namespace logic
