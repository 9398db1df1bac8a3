#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

class AvatarCache;

// The account's avatar in a circle: the picture at a service URL when one
// is given and could be loaded (through `cache`, which outlives the view,
// decoded off the UI thread at the shown size), otherwise the first character of the name in
// upper case ("U" without a name) on a light blue circle. A picture that
// fails to load leaves the letter.
class AvatarView : public QWidget {
    Q_OBJECT
public:
    AvatarView(AvatarCache &cache, int size, QWidget *parent = nullptr);

    // `url` empty: the letter only. The picture is fetched when the URL
    // changes (a failed one is not asked for again until reload()).
    void setAvatar(const QUrl &url, const QString &name);
    // Fetches the picture at the current URL again (drops a shown image).
    void reload();
    // Shows `image` at once (a picture just chosen or uploaded).
    void setImage(const QImage &image);

    QString letter() const { return m_letter; }
    bool hasImage() const { return !m_image.isNull(); }
    QUrl url() const { return m_url; }
    int pixelSize() const;

    // The letter of `name`: its first character upper-cased, "U" when empty.
    static QString letterFor(const QString &name);

    QSize sizeHint() const override { return {m_size, m_size}; }

signals:
    // The picture finished loading (true) or failed / was not asked for (false).
    void loaded(bool hasImage);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startLoad();
    static QCoro::Task<void> fetch(QPointer<AvatarView> self, AvatarCache *cache, quint64 generation, QUrl url,
                                   int pixels);

    AvatarCache &m_cache;
    int m_size;
    QUrl m_url;
    QString m_letter;
    QImage m_image;
    quint64 m_generation = 0;
};
