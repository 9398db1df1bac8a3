/*
 * Paints a round picture, or a letter on a pale circle while there is no picture. A changed URL
 * starts a load that is answered at once from the cache or later by a coroutine. Every load and
 * every directly set image raises a shared generation number, and a late answer is kept only if
 * its number is still the current one.
 */
#include "controls/avatar_view.h"

#include "config/theme.h"
#include "services/avatar_cache.h"
#include "services/fire_and_forget.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

AvatarView::AvatarView(AvatarCache &cache, int size, QWidget *parent)
    : QWidget(parent)
    , m_cache(cache)
    , m_size(size)
    , m_letter(letterFor({}))
{
    setObjectName(QStringLiteral("avatarView"));
    setFixedSize(size, size);
}

QString AvatarView::letterFor(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("U");
    // One user-perceived character, surrogate pairs kept together.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

int AvatarView::pixelSize() const
{
    // At least two pixels per point are asked for: size 40 gives 80 on a 1x screen and 120 on a 3x
    // one.
    return int(m_size * std::max<qreal>(devicePixelRatioF(), 2.0));
}

void AvatarView::setAvatar(const QUrl &url, const QString &name)
{
    m_letter = letterFor(name);
    if (url != m_url) {
        // The picture shown stays until the new one has arrived or failed.
        m_url = url;
        // The URL is stored before the outcome is known, so repeating the same one starts no
        // second load, even after a failure.
        startLoad();
    }
    update();
}

void AvatarView::reload()
{
    m_image = QImage();
    startLoad();
    update();
}

void AvatarView::setImage(const QImage &image)
{
    // Makes a load still under way stale, so its answer cannot replace this image. The URL stays
    // as it was.
    ++m_generation;
    m_image = image;
    update();
}

void AvatarView::startLoad()
{
    const quint64 generation = ++m_generation;
    if (m_url.isEmpty()) {
        m_image = QImage();
        emit loaded(false);
        return;
    }
    if (const std::optional<QImage> held = m_cache.cached(m_url, pixelSize())) {
        m_image = *held;
        emit loaded(true);
        return;
    }
    startDetached(fetch(QPointer<AvatarView>(this), &m_cache, generation, m_url, pixelSize()), "AvatarView: load");
}

// Static, with arguments held by value, because the view may be destroyed while the load is
// awaited. The guarded pointer then reads as null.
QCoro::Task<void> AvatarView::fetch(QPointer<AvatarView> self, AvatarCache *cache, quint64 generation, QUrl url,
                                    int pixels)
{
    // The cache outlives the view (the application context owns it).
    const std::optional<QImage> image = co_await cache->load(url, pixels);
    // A newer request (or the widget's end) makes this answer stale.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_image = image.value_or(QImage());
    self->update();
    emit self->loaded(image.has_value());
}

void AvatarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!m_image.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        p.drawImage(circle, m_image);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xDC, 0xEB, 0xFA));
    p.drawEllipse(circle);
    p.setPen(QColor::fromRgba(Theme::kPrimary));
    // Two fifths of the size, but at least 12: size 40 gives 16, size 24 gives 12 rather than 9.
    p.setFont(Theme::font(std::max(12, m_size * 2 / 5), QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, m_letter);
}
