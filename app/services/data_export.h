#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <stdexcept>

class LocalDatabase;

// Writes one user's records from the local copy into a folder, in formats
// other programs read:
//   persons.vcf        the persons, vCard 4.0 (utils/vcard_writer.h)
//   transactions.csv   the transactions, CSV with a BOM (utils/transaction_csv.h)
//   tasks.ics          the tasks, iCalendar VTODOs (utils/icalendar_writer.h)
//   tallymere.db       a copy of the whole local database made with SQLite's
//                      backup API
// Soft-deleted rows are left out of the first three. Everything is read in
// one read transaction on the database thread, so the files and the copy
// show the same moment even while the program writes. Each file is written
// beside its final name and renamed into place, so an existing export is
// replaced whole or not at all. Nothing here touches the network.
namespace DataExport {

inline constexpr const char *kPersonsFile = "persons.vcf";
inline constexpr const char *kTransactionsFile = "transactions.csv";
inline constexpr const char *kTasksFile = "tasks.ics";
inline constexpr const char *kDatabaseFile = "tallymere.db";

// Why an export could not be made, in words for the user.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

struct Summary {
    int persons = 0;
    int transactions = 0;
    int tasks = 0;
};

// Exports `userId`'s records from `database` into `folder` (created when
// missing). Fails with Failure when the local database file does not exist
// (nothing is created), when `userId` is empty, or when a file cannot be
// written. `now` stamps the iCalendar objects.
QCoro::Task<Summary> run(LocalDatabase &database, QString userId, QString folder, QDateTime now);

} // namespace DataExport
