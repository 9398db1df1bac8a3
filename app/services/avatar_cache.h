#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

// The avatar pictures of the account, by URL: downloaded at most once per
// size, refused beyond kMaxBytes (the download stops there), decoded off the
// UI thread straight at the size they are shown, and kept in memory for the
// run. A picture that cannot be fetched or decoded gives none (callers show
// the letter instead); failures are not kept, so a later call tries again.
// The application context owns the one shared by the program's avatars.
class AvatarCache {
public:
    // The largest picture accepted (the service refuses bigger uploads).
    static constexpr qint64 kMaxBytes = 6 * 1024 * 1024;
    // Decoded pictures kept (each at most a few hundred pixels square).
    static constexpr int kMaxEntries = 32;

    // The picture at `url` scaled to cover `pixelSize` × `pixelSize`
    // (device pixels) and cropped to a centred square.
    QCoro::Task<std::optional<QImage>> load(QUrl url, int pixelSize);
    // Decodes `bytes` (off the UI thread) as load() would, or none.
    static QCoro::Task<std::optional<QImage>> decode(QByteArray bytes, int pixelSize);
    // The picture when it is already held at that size.
    std::optional<QImage> cached(const QUrl &url, int pixelSize) const;

    void clear();
    // Downloads started since the last clear (tests: one per URL and size).
    int downloads() const { return m_downloads; }

private:
    static QString key(const QUrl &url, int pixelSize);

    QCache<QString, QImage> m_images{kMaxEntries};
    int m_downloads = 0;
};
