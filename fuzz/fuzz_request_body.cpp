// A request body as any client may send it: the bounded JSON reader, then
// what handlers do with a value (copy, compare, dump); the path splitter;
// the multipart reader with the first line as the Content-Type.

#include "http/http_request.h"
#include "http/http_response.h"
#include "http/multipart.h"
#include "http/router.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    srv::Request request;
    request.body = bytes;
    try {
        const srv::Json value = request.jsonBody();
        const srv::Json copy = value;
        if (!(copy == value))
            __builtin_trap();
        (void)srv::dumpJson(copy);
    } catch (const srv::HttpError &) {
    }
    (void)srv::splitPath(bytes.left(2048));
    const qsizetype newline = bytes.indexOf('\n');
    if (newline > 0)
        (void)srv::parseMultipart(bytes.left(newline), bytes.mid(newline + 1));
    return 0;
}
