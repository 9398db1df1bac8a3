/*
 * Reads JSON text from outside in two passes: a flat scan measures the nesting without recursion,
 * and the real parser runs only on text that passed. Both kinds of failure come back as the same
 * discarded value, so callers test the result instead of catching exceptions.
 */
#include "http/json.h"

namespace srv {

bool jsonTooDeep(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return true;
            break;
        case ']':
        case '}':
            // A stray closer at depth 0 is ignored, so "]][" counts as depth 1 and cannot offset
            // later nesting with a negative count.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

Json parseJson(std::string_view text, int maxDepth)
{
    if (jsonTooDeep(text, maxDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

} // namespace srv
