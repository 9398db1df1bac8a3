/*
 * Lets the user pick an address-book file and reads the contacts from it; permission is not stored
 * but worked out from whether a readable file is chosen. Both the permission request and the
 * settings go through choose(), which asks the chooser, keeps the path in memory and in the
 * preferences, and notes a refusal. Reading looks the path up again through chosenFile() and
 * parses the file on a worker thread while the coroutine waits.
 */
#include "vcard_contacts_store.h"

#include "file_dialog.h"
#include "vcard_parser.h"
#include "plugin_log.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace {

struct FileOutcome {
    bool ok = false;
    QString problem;
    VCardReadResult read;
};

// Runs on a pool thread, so it touches no member of the store and hands a failure back as data;
// readAll() turns that into an exception naming the path.
FileOutcome readAddressBook(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, file.errorString(), {}};
    return {true, {}, parseVCards(file.readAll())};
}

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

} // namespace

VcardContactsStore::VcardContactsStore(std::shared_ptr<PreferencesStore> preferences, Chooser chooser)
    : m_preferences(std::move(preferences))
    , m_chooser(std::move(chooser))
{
    // Without a chooser from the caller, a file dialog opens in the folder of the last saved file,
    // or in the home folder when none was saved.
    if (!m_chooser) {
        m_chooser = [this] {
            const QString previous = m_preferences
                    ? m_preferences->getString(QString::fromLatin1(kFileKey)).value_or(QString())
                    : QString();
            const QString folder = previous.isEmpty() ? QDir::homePath() : QFileInfo(previous).absolutePath();
            return chooseExistingFile(QStringLiteral("选择通讯录文件"),
                                      QStringLiteral("通讯录 (*.vcf *.vcard);;所有文件 (*)"), folder);
        };
    }
}

QString VcardContactsStore::chosenFile() const
{
    // The choice of this run comes first, in case it could not be saved.
    QString path = m_chosen;
    // The saved path is consulted only when nothing was chosen in this run. A chosen file that has
    // become unreadable gives an empty result, not the saved path.
    if (path.isEmpty() && m_preferences)
        path = m_preferences->getString(QString::fromLatin1(kFileKey)).value_or(QString());
    return isReadableFile(path) ? path : QString();
}

ContactsPermission VcardContactsStore::permissionStatus() const
{
    if (!chosenFile().isEmpty())
        return ContactsPermission::Granted;
    return m_refused ? ContactsPermission::Denied : ContactsPermission::NotDetermined;
}

QCoro::Task<ContactsPermission> VcardContactsStore::requestPermission()
{
    if (!chosenFile().isEmpty())
        co_return ContactsPermission::Granted;
    auto choosing = choose();
    co_return co_await std::move(choosing);
}

QCoro::Task<bool> VcardContactsStore::openSettings()
{
    auto choosing = choose();
    co_await std::move(choosing);
    co_return true;
}

QCoro::Task<ContactsPermission> VcardContactsStore::choose()
{
    auto choosing = m_chooser();
    const QString path = co_await std::move(choosing);
    if (path.isEmpty() || !isReadableFile(path)) {
        if (!path.isEmpty())
            qCDebug(lcPlugins).noquote() << "VcardContactsStore: the chosen address book" << path << "cannot be read";
        // The refusal is noted only when no earlier file is readable, so cancelling cannot take
        // away a working choice.
        if (chosenFile().isEmpty()) {
            m_refused = true;
            co_return ContactsPermission::Denied;
        }
        // Cancelled, but the earlier choice still stands.
        co_return ContactsPermission::Granted;
    }
    m_refused = false;
    // Made absolute so that the saved path does not depend on the working directory of a later
    // run.
    m_chosen = QFileInfo(path).absoluteFilePath();
    if (!m_preferences || !m_preferences->setString(QString::fromLatin1(kFileKey), m_chosen))
        qCDebug(lcPlugins) << "VcardContactsStore: the choice of address book could not be remembered";
    co_return ContactsPermission::Granted;
}

QCoro::Task<QList<Contact>> VcardContactsStore::readAll()
{
    const QString path = chosenFile();
    if (path.isEmpty())
        co_return QList<Contact>{};
    auto reading = QtConcurrent::run(readAddressBook, path);
    const FileOutcome outcome = co_await reading;
    // No chosen file gives an empty list, but a file that fails to open after passing the check
    // throws, so the awaiting caller can tell the two apart.
    if (!outcome.ok)
        throw std::runtime_error(QStringLiteral("the address book %1 cannot be read: %2")
                                         .arg(path, outcome.problem)
                                         .toStdString());
    qCDebug(lcPlugins).noquote() << "VcardContactsStore: read" << outcome.read.contacts.size() << "contacts from" << path
                       << "- skipped" << outcome.read.skippedCards << "unfinished cards and"
                       << outcome.read.ignoredLines << "unreadable lines";
    co_return outcome.read.contacts;
}
