#include "store/database_config.h"

#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

namespace srv {

DatabaseConfig DatabaseConfig::sqlite(const QString &path)
{
    DatabaseConfig config;
    config.backend = Backend::Sqlite;
    config.sqlitePath = path;
    return config;
}

DatabaseConfig DatabaseConfig::fromUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw std::invalid_argument("database URL is not a valid URL");
    const QString scheme = url.scheme().toLower();
    if (scheme == u"sqlite") {
        // sqlite:///absolute/path/file.db
        if (url.path().isEmpty())
            throw std::invalid_argument("sqlite URL needs a file path");
        return sqlite(url.path());
    }
    if (scheme != u"postgres" && scheme != u"postgresql")
        throw std::invalid_argument("database URL must start with postgresql:// (or sqlite://)");

    DatabaseConfig config;
    config.backend = Backend::Postgres;
    config.host = url.host();
    config.port = url.port(5432);
    config.user = url.userName(QUrl::FullyDecoded);
    config.password = url.password(QUrl::FullyDecoded);
    config.databaseName = url.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("host")))
        config.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("port"))) {
        bool ok = false;
        config.port = query.queryItemValue(QStringLiteral("port")).toInt(&ok);
        if (!ok)
            throw std::invalid_argument("database URL has a bad port");
    }
    if (query.hasQueryItem(QStringLiteral("sslmode")))
        config.options = QStringLiteral("sslmode=") + query.queryItemValue(QStringLiteral("sslmode"));
    if (config.databaseName.isEmpty())
        throw std::invalid_argument("database URL needs a database name");
    return config;
}

QString DatabaseConfig::describe() const
{
    if (backend == Backend::Sqlite)
        return QStringLiteral("SQLite ") + sqlitePath;
    return QStringLiteral("PostgreSQL %1@%2:%3/%4")
        .arg(user, host.isEmpty() ? QStringLiteral("localhost") : host)
        .arg(port)
        .arg(databaseName);
}

} // namespace srv
