#pragma once

#include "http/json.h"

#include <QString>

#include <optional>

// Reading members of a request body with a Chinese 400 detail for every
// member of the wrong type.
namespace srv::JsonInput {

// Absent or null: nothing. A text: the text. Anything else: 400.
std::optional<QString> optText(const Json &object, const char *key);
// Like optText, but absent, null or blank after trimming is a 400 naming `label`.
QString requiredText(const Json &object, const char *key, const QString &label);
// Absent or null: nothing; an integer (or a real with no fraction): its value; else 400.
std::optional<qint64> optInt(const Json &object, const char *key);
std::optional<bool> optBool(const Json &object, const char *key);

// Enforces a maximum length in characters (400 naming `label`).
void checkLength(const QString &value, int max, const QString &label);

} // namespace srv::JsonInput
