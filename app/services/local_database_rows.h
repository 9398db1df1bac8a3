#pragma once

#include "models/json.h"
#include "services/local_database_schema.h"

// Conversions between records and the values stored in the local database.
namespace LocalRows {

// Turns `row` (an object) into what a caching routine writes for `table`:
// list columns as JSON text (persons: contacts, tags; tasks: person_ids,
// reminder; transactions: tags, person_ids) and "system" as the user of a
// category without one. Booleans become 1/0 when bound
// (SqliteStatement::bind).
void toCachedRow(RecordTable table, Json &row);

// The column values an offline change writes: booleans as 1/0, every list
// or map as its JSON text.
Json toLocalChange(Json fields);

// Decodings of the readers, applied in place to one row as stored.
void decodePersonRow(Json &row);
void decodeTaskRow(Json &row);
void decodeTransactionRow(Json &row);

} // namespace LocalRows
