/*
 * Stores typed preferences through QSettings in an INI file, with one section for each type. The
 * constructor checks the file first and leaves m_settings null when it is unusable, so that reads
 * find nothing. Setters all go through put, which obtains a working m_settings from
 * prepareForWrite, clears the key from the other sections, stores the value and flushes. The
 * getters turn values back into their type and give nullopt for what is missing or does not parse.
 */
#include "linux_preferences_store.h"
#include "plugin_log.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// These names are written to the file, so changing one hides the values already stored under it. A
// new section must also join kSections, which containsKey, put and remove walk through.
constexpr const char *kText = "text";
constexpr const char *kInt = "int";
constexpr const char *kBool = "bool";
constexpr const char *kList = "list";
constexpr const char *kSections[] = {kText, kInt, kBool, kList};

// The slash makes QSettings use the first part as the section: "int" and "width" give "int/width",
// stored as width under [int].
QString sectionKey(const char *section, const QString &key)
{
    return QString::fromLatin1(section) + QLatin1Char('/') + key;
}

// Why the file cannot be used, or an empty text when it can (or is absent).
QString problemWith(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    // Needs its own test, since a zero byte is valid UTF-8 and would pass the decoder.
    if (bytes.contains('\0'))
        return QStringLiteral("holds binary data");
    // Stateless makes a character cut off at the end of the file an error; otherwise the decoder
    // would wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens on conversion to QString, so hasError() must be asked after this line.
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return QStringLiteral("is not UTF-8 text");
    // QSettings reports this too, but only the first time a process opens
    // the file: later opens get its cached partial reading.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Trimming also drops the carriage return of Windows line ends. "[text" is refused,
        // "[text]" passes.
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && !line.contains(QLatin1Char(']')))
            return QStringLiteral("is not a valid INI file");
    }
    return {};
}

} // namespace

LinuxPreferencesStore::LinuxPreferencesStore(const QString &filePath)
    : m_path(filePath)
{
    QString problem = problemWith(m_path);
    if (problem.isEmpty()) {
        m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
        if (m_settings->status() != QSettings::NoError) {
            problem = m_settings->status() == QSettings::FormatError ? QStringLiteral("is not a valid INI file")
                                                                      : QStringLiteral("cannot be read");
            // A null m_settings is the sign of an unusable file that the reading methods and
            // prepareForWrite go by.
            m_settings.reset();
        }
    }
    if (!problem.isEmpty()) {
        m_damaged = true;
        qCDebug(lcPlugins).noquote() << "LinuxPreferencesStore: the preferences file" << m_path << problem
                           << "- using defaults; it is kept until a preference is written";
    }
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the whole
// type to delete it.
LinuxPreferencesStore::~LinuxPreferencesStore() = default;

QString LinuxPreferencesStore::defaultFilePath()
{
    // The generic location honours XDG_CONFIG_HOME and does not depend on the
    // application's organisation name.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/Tallymere/preferences.ini");
}

// Returns at once while m_settings exists; otherwise it moves the damaged file away and opens a
// fresh one. Only put calls it, so reading leaves the damaged file where it is.
bool LinuxPreferencesStore::prepareForWrite()
{
    if (m_settings)
        return true;
    QString aside = m_path + QStringLiteral(".damaged");
    // An earlier damaged copy is kept: the new one gets the UTC time, down to milliseconds, added
    // to its name.
    if (QFileInfo::exists(aside))
        aside += QLatin1Char('.') + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    // A file that has vanished meanwhile needs no move. If the move fails, m_settings stays null
    // and the next write tries again.
    if (QFileInfo::exists(m_path) && !QFile::rename(m_path, aside)) {
        qCDebug(lcPlugins).noquote() << "LinuxPreferencesStore: cannot move the damaged file" << m_path << "aside; nothing written";
        return false;
    }
    if (QFileInfo::exists(aside))
        qCDebug(lcPlugins).noquote() << "LinuxPreferencesStore: the damaged preferences file was kept as" << aside;
    m_damaged = false;
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    // QSettings caches parsed files by path within the process; what it may
    // still hold of the damaged file must not reach the fresh one.
    m_settings->clear();
    return true;
}

// Needs m_settings to be set: put ensures it through prepareForWrite, remove through containsKey.
bool LinuxPreferencesStore::flush()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Writing errors show up in status() only after sync(), so the check has to follow it.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        qCDebug(lcPlugins).noquote() << "LinuxPreferencesStore: cannot write" << m_path << "status" << int(m_settings->status());
        return false;
    }
    return true;
}

QVariant LinuxPreferencesStore::raw(const char *section, const QString &key) const
{
    if (!m_settings)
        return {};
    return m_settings->value(sectionKey(section, key));
}

// Not the same as raw() giving a valid value: a key can be present with nothing in it, which
// getStringList reads as an empty list.
bool LinuxPreferencesStore::has(const char *section, const QString &key) const
{
    return m_settings && m_settings->contains(sectionKey(section, key));
}

std::optional<QString> LinuxPreferencesStore::getString(const QString &key) const
{
    if (!has(kText, key))
        return std::nullopt;
    return raw(kText, key).toString();
}

std::optional<qint64> LinuxPreferencesStore::getInt(const QString &key) const
{
    const QVariant v = raw(kInt, key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // Going through text handles both a number set in this run and the text read from the file.
    // "42" gives 42; "4x" or a number beyond 64 bits gives nullopt.
    const qint64 value = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<bool> LinuxPreferencesStore::getBool(const QString &key) const
{
    const QVariant v = raw(kBool, key);
    // A value set in this run may still be a bool, while one loaded from the file is text. Only
    // the exact words "true" and "false" count, so "1" gives nullopt, as does a missing key.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<QStringList> LinuxPreferencesStore::getStringList(const QString &key) const
{
    if (!has(kList, key))
        return std::nullopt;
    const QVariant v = raw(kList, key);
    // INI text cannot tell an empty list from "no value", nor a list of one
    // from a text: within the list section both mean lists.
    if (!v.isValid())
        return QStringList{};
    if (v.typeId() == QMetaType::QString)
        return QStringList{v.toString()};
    return v.toStringList();
}

bool LinuxPreferencesStore::containsKey(const QString &key) const
{
    for (const char *section : kSections)
        if (has(section, key))
            return true;
    return false;
}

bool LinuxPreferencesStore::put(const char *section, const QString &key, const QVariant &value)
{
    // The empty key is refused first, so that such a call does not move a damaged file aside.
    if (key.isEmpty() || !prepareForWrite())
        return false;
    // Keeps a key in one section only. After setString of "size", setInt of "size" removes
    // "text/size", and getString then gives nullopt.
    for (const char *other : kSections)
        if (qstrcmp(other, section) != 0)
            m_settings->remove(sectionKey(other, key));
    m_settings->setValue(sectionKey(section, key), value);
    return flush();
}

bool LinuxPreferencesStore::setString(const QString &key, const QString &value)
{
    return put(kText, key, value);
}

bool LinuxPreferencesStore::setInt(const QString &key, qint64 value)
{
    return put(kInt, key, QVariant::fromValue<qlonglong>(value));
}

bool LinuxPreferencesStore::setBool(const QString &key, bool value)
{
    return put(kBool, key, value);
}

bool LinuxPreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    return put(kList, key, value);
}

bool LinuxPreferencesStore::remove(const QString &key)
{
    // Nothing to remove is no reason to touch (or replace) the file.
    if (!containsKey(key))
        return true;
    for (const char *section : kSections)
        m_settings->remove(sectionKey(section, key));
    return flush();
}
