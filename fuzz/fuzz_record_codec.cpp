// A pushed record: each table's columns converted to SQL values (a
// FieldError is the expected refusal), and the text read back as a stored
// list column.

#include "http/json.h"
#include "store/record_codec.h"
#include "store/record_tables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const srv::Json record = srv::parseJson(text);
    if (record.is_object()) {
        for (const srv::TableSpec &table : srv::RecordTables::all()) {
            try {
                (void)srv::RecordCodec::fieldValues(table, record);
            } catch (const srv::FieldError &) {
            }
        }
    }
    const QString stored = QString::fromUtf8(text.data(), qsizetype(text.size()));
    (void)srv::dumpJson(srv::RecordCodec::toJson(srv::ColumnKind::Json, stored));
    return 0;
}
