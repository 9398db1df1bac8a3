/*
 * Implements the in-memory platform doubles: state lives in public members that a test sets
 * beforehand and inspects afterwards, and the overridden methods read or record it. The coroutine
 * methods finish without waiting for anything. TestPlatform owns one double of each kind and hands
 * out plain pointers to them, either as a Platform installed for its lifetime or through a plug-in
 * registry. The small forwarding classes exist for the registry route, where one plug-in has to
 * answer for both preferences and credentials.
 */
#include "test_platform.h"

#include <QDir>

#include <memory>
#include <stdexcept>

// ---- InMemoryPreferences ----------------------------------------------------

template<typename T>
std::optional<T> InMemoryPreferences::get(const QString &key) const
{
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    // A key held with another type reads as absent: after setInt("n", 5), getBool("n") gives
    // nullopt although containsKey("n") is true.
    if (const T *v = std::get_if<T>(&it->second))
        return *v;
    return std::nullopt;
}

// The four setters end here, so failWrites covers them all. A write replaces the old value even
// when its type differs; the argument's type picks the variant alternative.
bool InMemoryPreferences::put(const QString &key, Value value)
{
    if (failWrites)
        return false;
    values[key] = std::move(value);
    return true;
}

std::optional<QString> InMemoryPreferences::getString(const QString &key) const { return get<QString>(key); }
std::optional<qint64> InMemoryPreferences::getInt(const QString &key) const { return get<qint64>(key); }
std::optional<bool> InMemoryPreferences::getBool(const QString &key) const { return get<bool>(key); }
std::optional<QStringList> InMemoryPreferences::getStringList(const QString &key) const { return get<QStringList>(key); }
bool InMemoryPreferences::containsKey(const QString &key) const { return values.count(key) > 0; }

bool InMemoryPreferences::setString(const QString &key, const QString &value) { return put(key, value); }
bool InMemoryPreferences::setInt(const QString &key, qint64 value) { return put(key, value); }
bool InMemoryPreferences::setBool(const QString &key, bool value) { return put(key, value); }
bool InMemoryPreferences::setStringList(const QString &key, const QStringList &value) { return put(key, value); }

bool InMemoryPreferences::remove(const QString &key)
{
    if (failWrites)
        return false;
    // Removing a key that is not held still counts as success; false comes from failWrites alone.
    values.erase(key);
    return true;
}

// ---- InMemoryCredentialStore ------------------------------------------------

QCoro::Task<std::optional<QString>> InMemoryCredentialStore::read(const QString &key)
{
    // Looking up the entry, not just its value, keeps a stored empty secret apart from a missing
    // one. Reads ignore failWrites.
    const auto it = secrets.constFind(key);
    if (it == secrets.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> InMemoryCredentialStore::write(const QString &key, const QString &value)
{
    if (failWrites)
        co_return false;
    secrets.insert(key, value);
    co_return true;
}

QCoro::Task<bool> InMemoryCredentialStore::remove(const QString &key)
{
    if (failWrites)
        co_return false;
    secrets.remove(key);
    co_return true;
}

// ---- FakeConnectivity -------------------------------------------------------

int FakeConnectivity::subscribe(Listener listener)
{
    // Ids count up and are not reused, so a stale id passed to unsubscribe() cannot remove a later
    // subscriber.
    const int id = m_nextId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void FakeConnectivity::unsubscribe(int id)
{
    m_listeners.erase(id);
}

void FakeConnectivity::setKinds(const QStringList &newKinds)
{
    // Set before anyone is told, so a listener that calls currentKinds() already sees the new
    // list.
    kinds = newKinds;
    // A listener may unsubscribe while being told: walk a copy of the ids.
    std::vector<int> ids;
    for (const auto &entry : m_listeners)
        ids.push_back(entry.first);
    for (int id : ids) {
        // Looked up again because an earlier listener may have removed this one: with ids 1, 2 and
        // 3, if 1 unsubscribes 2, then 1 and 3 are told. A listener added during the round is not
        // in the copied ids and waits for the next change.
        const auto it = m_listeners.find(id);
        if (it != m_listeners.end() && it->second) {
            // The copy keeps the callable alive while it runs, even if it unsubscribes itself and
            // its map entry is erased.
            const Listener listener = it->second;
            listener(kinds);
        }
    }
}

// ---- FakeNotifications ------------------------------------------------------

QCoro::Task<bool> FakeNotifications::initialize()
{
    ++initializeCount;
    co_return true;
}

QCoro::Task<bool> FakeNotifications::requestPermission()
{
    ++permissionRequests;
    co_return permissionGranted;
}

void FakeNotifications::schedule(int id, const QString &title, const QString &body, const QDateTime &when)
{
    const Scheduled entry{id, title, body, when};
    // The same id replaces the pending entry but adds to the history: scheduling id 7 twice leaves
    // one entry in scheduled and two in history.
    scheduled.insert(id, entry);
    history.append(entry);
}

void FakeNotifications::cancel(int id)
{
    scheduled.remove(id);
    // Recorded even when nothing was scheduled under the id, so a test sees the call itself.
    cancelled.append(id);
}

void FakeNotifications::cancelAll()
{
    // Leaves history and cancelled as they are; a test recognises this call by cancelAllCount.
    scheduled.clear();
    ++cancelAllCount;
}

// ---- FakeContacts -----------------------------------------------------------

QCoro::Task<ContactsPermission> FakeContacts::requestPermission()
{
    // Counts requests that change nothing too, such as one made when access is already granted.
    ++permissionRequests;
    // As the desktop's store: asking again after a refusal asks the user
    // again; only a restriction stays.
    if (permission != ContactsPermission::Granted && permission != ContactsPermission::Restricted)
        permission = answer;
    co_return permission;
}

QCoro::Task<QList<Contact>> FakeContacts::readAll()
{
    // Checked before failReads, so without permission the result is an empty list and never an
    // exception.
    if (permission != ContactsPermission::Granted)
        co_return QList<Contact>{};
    if (failReads)
        throw std::runtime_error("the address book cannot be read");
    // A copy: QCoro moves from a non-const lvalue handed to co_return.
    const QList<Contact> copy = contacts;
    co_return copy;
}

QCoro::Task<bool> FakeContacts::openSettings()
{
    ++settingsOpened;
    // Takes the answer whatever the permission was, Restricted included, unlike
    // requestPermission().
    permission = answer;
    co_return true;
}

// ---- FakeLinkOpener ---------------------------------------------------------

bool FakeLinkOpener::canOpen(const QUrl &url) const
{
    // The scheme is lowered before the lookup, so entries in schemes must be in lower case to
    // match.
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

bool FakeLinkOpener::open(const QUrl &url)
{
    // A refused link is not recorded; opened holds just the links that were accepted.
    if (!canOpen(url))
        return false;
    opened.append(url);
    return true;
}

// ---- FakeImagePicker --------------------------------------------------------

QCoro::Task<PickedImage> FakeImagePicker::pickImage(qint64 maxBytes)
{
    ++picks;
    lastLimit = maxBytes;
    PickedImage picked;
    // A cancelled pick returns the default PickedImage, yet it is already counted in picks and its
    // limit noted.
    if (!next)
        co_return picked;
    picked.size = next->size();
    // The limit itself is allowed: with maxBytes 10, 10 bytes are Picked and 11 are TooLarge. The
    // oversized result carries its size but no bytes. next is not cleared, so a further pick gives
    // the same image.
    if (picked.size > maxBytes) {
        picked.outcome = PickedImage::Outcome::TooLarge;
        co_return picked;
    }
    picked.outcome = PickedImage::Outcome::Picked;
    picked.bytes = *next;
    co_return picked;
}

// ---- TempSqliteLocation -----------------------------------------------------

TempSqliteLocation::TempSqliteLocation() = default;

QString TempSqliteLocation::defaultDatabaseFolder() const
{
    // Both folder methods return this one path, so files written through either end up side by
    // side.
    return m_dir.path();
}

QString TempSqliteLocation::applicationSupportFolder() const
{
    return m_dir.path();
}

// ---- TestPlatform -----------------------------------------------------------

namespace {

// The host's preferences plug-in also answers as the credential store; this
// joins the two doubles the same way for registry-based tests. Both
// interfaces have a remove(key), so each is forwarded in its own base.
class ForwardPreferences : public PreferencesStore {
public:
    explicit ForwardPreferences(InMemoryPreferences *p)
        : m_p(p)
    {
    }
    std::optional<QString> getString(const QString &k) const override { return m_p->getString(k); }
    std::optional<qint64> getInt(const QString &k) const override { return m_p->getInt(k); }
    std::optional<bool> getBool(const QString &k) const override { return m_p->getBool(k); }
    std::optional<QStringList> getStringList(const QString &k) const override { return m_p->getStringList(k); }
    bool containsKey(const QString &k) const override { return m_p->containsKey(k); }
    bool setString(const QString &k, const QString &v) override { return m_p->setString(k, v); }
    bool setInt(const QString &k, qint64 v) override { return m_p->setInt(k, v); }
    bool setBool(const QString &k, bool v) override { return m_p->setBool(k, v); }
    bool setStringList(const QString &k, const QStringList &v) override { return m_p->setStringList(k, v); }
    bool remove(const QString &k) override { return m_p->remove(k); }

private:
    InMemoryPreferences *m_p;
};

// Separate from ForwardPreferences because the two remove(key) overrides differ only in return
// type, bool against a task, and one class cannot declare both.
class ForwardCredentials : public CredentialStore {
public:
    explicit ForwardCredentials(InMemoryCredentialStore *c)
        : m_c(c)
    {
    }
    QCoro::Task<std::optional<QString>> read(const QString &key) override { return m_c->read(key); }
    QCoro::Task<bool> write(const QString &key, const QString &value) override { return m_c->write(key, value); }
    QCoro::Task<bool> remove(const QString &key) override { return m_c->remove(key); }
    bool isPersistent() const override { return m_c->isPersistent(); }

private:
    InMemoryCredentialStore *m_c;
};

class PreferencesWithCredentials : public ForwardPreferences, public ForwardCredentials {
public:
    PreferencesWithCredentials(InMemoryPreferences *p, InMemoryCredentialStore *c)
        : ForwardPreferences(p)
        , ForwardCredentials(c)
    {
    }
};

// Wraps a double in a shared_ptr whose deleter does nothing. The doubles are members of
// TestPlatform, so a normal deleter would free memory that was never allocated on its own.
template<typename T>
std::shared_ptr<PlatformPlugin> unowned(T *plugin)
{
    return std::shared_ptr<PlatformPlugin>(static_cast<PlatformPlugin *>(plugin), [](PlatformPlugin *) {});
}

} // namespace

TestPlatform::TestPlatform()
{
    // The members are constructed before this body runs, so the installed pointers refer to
    // finished doubles.
    Platform::install(platform());
}

TestPlatform::~TestPlatform()
{
    // Runs before the members are destroyed, so the current platform does not keep pointers to
    // doubles that are gone.
    Platform::install(Platform{});
}

// Each call fills a new Platform with pointers to the same doubles; they are valid only while this
// object lives.
Platform TestPlatform::platform()
{
    Platform p;
    p.preferences = &preferences;
    p.credentials = &credentials;
    p.connectivity = &connectivity;
    p.deviceInfo = &deviceInfo;
    p.imagePicker = &imagePicker;
    p.contacts = &contacts;
    p.notifications = &notifications;
    p.timeZone = &timeZone;
    p.linkOpener = &linkOpener;
    p.sqlite = &sqlite;
    return p;
}

void TestPlatform::registerInto(PluginRegistry &registry)
{
    // Makes a separate placeholder on each call, for names that have no double here.
    auto only = [] { return std::make_shared<RegisteredOnlyPlugin>(); };
    registry.registerPlugin(QString::fromLatin1(PluginNames::AudioOutputConfig), only());
    registry.registerPlugin(QString::fromLatin1(PluginNames::Connectivity), unowned(&connectivity));
    registry.registerPlugin(QString::fromLatin1(PluginNames::DeviceInfo), unowned(&deviceInfo));
    registry.registerPlugin(QString::fromLatin1(PluginNames::FilePicker), only());
    // The image picker double answers under FileSelector, while FilePicker gets a placeholder.
    registry.registerPlugin(QString::fromLatin1(PluginNames::FileSelector), unowned(&imagePicker));
    registry.registerPlugin(QString::fromLatin1(PluginNames::Contacts), unowned(&contacts));
    registry.registerPlugin(QString::fromLatin1(PluginNames::LocalNotifications), unowned(&notifications));
    registry.registerPlugin(QString::fromLatin1(PluginNames::TimeZone), unowned(&timeZone));
    registry.registerPlugin(QString::fromLatin1(PluginNames::AudioPlayer), only());
    // The shared_ptr owns this adapter, but the two doubles behind it still belong to this object,
    // so it must not be used after them.
    registry.registerPlugin(QString::fromLatin1(PluginNames::Preferences),
                            std::make_shared<PreferencesWithCredentials>(&preferences, &credentials));
    registry.registerPlugin(QString::fromLatin1(PluginNames::Sqlite), unowned(&sqlite));
    registry.registerPlugin(QString::fromLatin1(PluginNames::UrlLauncher), unowned(&linkOpener));
}
