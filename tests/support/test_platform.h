#pragma once

// In-memory doubles of every platform interface, for tests of the app
// library. A TestPlatform installs its doubles as Platform::current() for its
// lifetime; tests reach into the doubles to set the platform's state and to
// see what the app asked of it.

#include "platform/platform.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <map>
#include <optional>
#include <variant>

class InMemoryPreferences : public PreferencesStore {
public:
    using Value = std::variant<QString, qint64, bool, QStringList>;

    std::optional<QString> getString(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<QStringList> getStringList(const QString &key) const override;
    bool containsKey(const QString &key) const override;

    bool setString(const QString &key, const QString &value) override;
    bool setInt(const QString &key, qint64 value) override;
    bool setBool(const QString &key, bool value) override;
    bool setStringList(const QString &key, const QStringList &value) override;
    bool remove(const QString &key) override;

    // Every key and value held, for assertions.
    std::map<QString, Value> values;
    // When true, every write is refused (returns false, changes nothing).
    bool failWrites = false;

private:
    template<typename T>
    std::optional<T> get(const QString &key) const;
    bool put(const QString &key, Value value);
};

class InMemoryCredentialStore : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<bool> write(const QString &key, const QString &value) override;
    QCoro::Task<bool> remove(const QString &key) override;
    bool isPersistent() const override { return persistent; }

    QHash<QString, QString> secrets;
    bool persistent = true;
    // When true, writes and removals report failure and change nothing.
    bool failWrites = false;
};

class FakeConnectivity : public ConnectivityMonitor {
public:
    QStringList currentKinds() const override { return kinds; }
    int subscribe(Listener listener) override;
    void unsubscribe(int id) override;

    // Changes the kinds and tells every subscriber (synchronously).
    void setKinds(const QStringList &newKinds);
    int subscriberCount() const { return int(m_listeners.size()); }

    QStringList kinds{QString::fromLatin1(ConnectivityKind::Wifi)};

private:
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
};

class FakeDeviceInfo : public DeviceInfo {
public:
    QString computerName() const override { return name; }
    QString osRelease() const override { return release; }
    QString systemGuid() const override { return guid; }
    QString staticHostName() const override { return hostName; }
    QString deviceType() const override { return type; }
    QString platformName() const override { return platform; }

    QString name = QStringLiteral("Studio");
    QString release = QStringLiteral("6.1.0-18-amd64");
    QString guid = QStringLiteral("0123456789abcdef0123456789abcdef");
    QString hostName = QStringLiteral("studio");
    QString type = QStringLiteral("linux");
    QString platform = QStringLiteral("Linux");
};

class FakeNotifications : public LocalNotifications {
public:
    struct Scheduled {
        int id = 0;
        QString title;
        QString body;
        QDateTime when;
    };

    QCoro::Task<bool> initialize() override;
    QCoro::Task<bool> requestPermission() override;
    void schedule(int id, const QString &title, const QString &body, const QDateTime &when) override;
    void cancel(int id) override;
    void cancelAll() override;

    // What is scheduled now, by id (a later schedule replaces, cancel removes).
    QMap<int, Scheduled> scheduled;
    // Every schedule call in order, including replaced ones.
    QList<Scheduled> history;
    QList<int> cancelled;
    int cancelAllCount = 0;
    int initializeCount = 0;
    int permissionRequests = 0;
    bool permissionGranted = true;
};

class FakeContacts : public ContactsStore {
public:
    ContactsPermission permissionStatus() const override { return permission; }
    QCoro::Task<ContactsPermission> requestPermission() override;
    QCoro::Task<QList<Contact>> readAll() override;
    QCoro::Task<bool> openSettings() override;

    ContactsPermission permission = ContactsPermission::NotDetermined;
    // What the user answers when asked (requestPermission / openSettings).
    ContactsPermission answer = ContactsPermission::Granted;
    QList<Contact> contacts;
    // When true, readAll() throws std::runtime_error as an unreadable
    // address book does.
    bool failReads = false;
    int permissionRequests = 0;
    int settingsOpened = 0;
};

class FakeLinkOpener : public LinkOpener {
public:
    bool canOpen(const QUrl &url) const override;
    bool open(const QUrl &url) override;

    QSet<QString> schemes{QStringLiteral("tel"), QStringLiteral("http"), QStringLiteral("https"),
                          QStringLiteral("mailto")};
    QList<QUrl> opened;
};

class FakeImagePicker : public ImagePicker {
public:
    QCoro::Task<PickedImage> pickImage(qint64 maxBytes) override;

    // What the next pick gives; nullopt = the user cancels. Bytes over the
    // limit give TooLarge, as a file of that size would.
    std::optional<QByteArray> next;
    int picks = 0;
    qint64 lastLimit = -1;
};

class FakeTimeZone : public TimeZoneInfo {
public:
    QByteArray localTimeZoneName() const override { return name; }
    QByteArray name = "Asia/Shanghai";
};

// Both folders live in a fresh temporary folder removed with the object.
class TempSqliteLocation : public SqliteLocation {
public:
    TempSqliteLocation();
    QString defaultDatabaseFolder() const override;
    QString applicationSupportFolder() const override;
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

class TestPlatform {
public:
    // Installs the doubles as Platform::current().
    TestPlatform();
    // Restores an empty Platform.
    ~TestPlatform();
    TestPlatform(const TestPlatform &) = delete;
    TestPlatform &operator=(const TestPlatform &) = delete;

    // The set of pointers to the doubles (what the constructor installed).
    Platform platform();
    // Registers the doubles under the host's names and order, for tests that
    // start the app through its entry. The registry does not own them: keep
    // this object alive while the registry is used.
    void registerInto(PluginRegistry &registry);

    InMemoryPreferences preferences;
    InMemoryCredentialStore credentials;
    FakeConnectivity connectivity;
    FakeDeviceInfo deviceInfo;
    FakeImagePicker imagePicker;
    FakeContacts contacts;
    FakeNotifications notifications;
    FakeTimeZone timeZone;
    FakeLinkOpener linkOpener;
    TempSqliteLocation sqlite;
};
