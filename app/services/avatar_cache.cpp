/*
 * Fetches avatar pictures, turns them into square images of the wanted size and remembers the
 * results in memory. load() answers from the cache if it can. Otherwise it collects the download
 * in chunks under a size limit, joins and decodes them on the background pool, and stores the
 * image after resuming. Since it touches the members after its awaits, the AvatarCache must
 * outlive the loads still running. decode() shares the same scaling and cropping but neither reads
 * nor fills the cache.
 */
#include "services/avatar_cache.h"

#include "services/background_pool.h"
#include "services/http_client.h"
#include "utils/log_categories.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDebug>
#include <QImageReader>

#include <algorithm>
#include <stdexcept>

namespace {

// Thrown by the sink in load() to break off a download. Deriving from std::exception lets the
// handler there treat it like other download failures.
class TooLarge : public std::runtime_error {
public:
    TooLarge() : std::runtime_error("the picture is larger than the avatar limit") {}
};

// Reads only as much of the picture as the shown size needs.
QImage decodeScaled(const QByteArray &bytes, int pixelSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Asks for the dimensions before decoding. Formats that cannot tell give an invalid size, and
    // the picture is then decoded in full and scaled afterwards.
    const QSize full = reader.size();
    if (full.isValid() && pixelSize > 0) {
        // The smallest size that covers the square: 400 × 200 at pixelSize 100 gives 200 × 100,
        // which the reader can produce directly. A 50 × 40 picture gives 125 × 100, which is not
        // narrower, so the reader keeps the original size and the smooth scaling below enlarges
        // it.
        const QSize cover = full.scaled(pixelSize, pixelSize, Qt::KeepAspectRatioByExpanding);
        if (cover.width() < full.width())
            reader.setScaledSize(cover);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (pixelSize > 0) {
        if (image.width() != pixelSize && image.height() != pixelSize)
            image = image.scaled(pixelSize, pixelSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const int side = std::min(image.width(), image.height());
        // Cuts equally from both ends of the longer side: 200 × 100 gives side 100 starting at x =
        // 50, y = 0.
        image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QString AvatarCache::key(const QUrl &url, int pixelSize)
{
    return QString::number(pixelSize) + QLatin1Char('@') + url.toString();
}

std::optional<QImage> AvatarCache::cached(const QUrl &url, int pixelSize) const
{
    // The cache owns the object behind this pointer and may drop it at a later insert, so callers
    // get a QImage of their own. The copy is cheap because QImage shares its pixels.
    if (const QImage *image = m_images.object(key(url, pixelSize)))
        return *image;
    return std::nullopt;
}

void AvatarCache::clear()
{
    m_images.clear();
    m_downloads = 0;
}

QCoro::Task<std::optional<QImage>> AvatarCache::decode(QByteArray bytes, int pixelSize)
{
    // Named, not a temporary inside co_await (a g++ 12 pitfall).
    QFuture<QImage> decoding = runInBackground([bytes = std::move(bytes), pixelSize] { return decodeScaled(bytes, pixelSize); });
    const QImage image = co_await decoding;
    if (image.isNull())
        co_return std::nullopt;
    co_return image;
}

QCoro::Task<std::optional<QImage>> AvatarCache::load(QUrl url, int pixelSize)
{
    if (std::optional<QImage> held = cached(url, pixelSize))
        co_return held;
    if (!url.isValid() || url.isEmpty())
        co_return std::nullopt;
    // Counted before the outcome is known, so failed downloads count too, while cache hits and
    // invalid URLs do not.
    ++m_downloads;
    // The pieces as they came, joined on the decoding thread: a growing
    // buffer would copy the whole picture again here each time it grew.
    struct Pieces {
        QList<QByteArray> parts;
        qint64 size = 0;
    };
    // Shared between this coroutine and the sink, so the pieces exist for as long as either of
    // them does.
    auto pieces = std::make_shared<Pieces>();
    try {
        DownloadSink sink = [pieces](const QByteArray &chunk) {
            // Checked before the chunk is kept, so the pieces never exceed the limit: a total of
            // exactly 6 × 1024 × 1024 = 6291456 bytes passes, one more byte throws.
            if (pieces->size + chunk.size() > kMaxBytes)
                throw TooLarge();
            pieces->parts.append(chunk);
            pieces->size += chunk.size();
        };
        auto fetching = HttpClient::download(url, {}, sink, {}, std::chrono::seconds(30));
        const HttpResponse response = co_await std::move(fetching);
        if (!response.isSuccess()) {
            qCDebug(lcHttp) << "AvatarCache: status" << response.statusCode << "for an avatar";
            co_return std::nullopt;
        }
    } catch (const std::exception &error) {
        qCDebug(lcHttp) << "AvatarCache: download failed:" << error.what();
        co_return std::nullopt;
    }
    // The list is moved into the job, which then depends on neither `pieces` nor this object.
    // Reserving the known total lets the join copy each piece once.
    QFuture<QImage> joining = runInBackground([parts = std::move(pieces->parts), size = pieces->size, pixelSize] {
        QByteArray bytes;
        bytes.reserve(size);
        for (const QByteArray &part : parts)
            bytes += part;
        return decodeScaled(bytes, pixelSize);
    });
    const QImage decoded = co_await joining;
    const std::optional<QImage> image = decoded.isNull() ? std::nullopt : std::optional<QImage>(decoded);
    if (!image) {
        qCDebug(lcHttp) << "AvatarCache: not a picture";
        co_return std::nullopt;
    }
    // The cache takes ownership of the new image. With a cost of 1 each, the limit of 32 is a
    // number of pictures, and a further insert drops the least recently used one.
    m_images.insert(key(url, pixelSize), new QImage(*image), 1);
    co_return image;
}
