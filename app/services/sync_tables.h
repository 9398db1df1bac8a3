#pragma once

#include <QString>
#include <QStringList>

// The record tables the synchronisation covers and the fields a push sends
// for each of them besides the envelope ("table_name", "id", "operation",
// "updated_at").
struct SyncTables {
    // The seven tables, in the order every run processes them.
    static const QStringList &tables();
    // The pushed fields of `table`, in order; empty for any other name.
    static QStringList fieldsFor(const QString &table);
};
