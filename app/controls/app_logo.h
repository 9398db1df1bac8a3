#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// The program's logo (the resource images/Tallymere-logo-transparent.png)
// drawn in a square; a paw icon in `fallbackColor` when the image cannot be
// loaded.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    explicit AppLogo(int size, QColor fallbackColor = {}, QWidget *parent = nullptr);

    // The logo image, or a null pixmap when it cannot be loaded.
    static QPixmap image();
    static QString resourcePath();
    bool usesFallback() const { return m_image.isNull(); }
    QSize sizeHint() const override { return {m_size, m_size}; }

    // Tests: another image path (an empty path restores the resource).
    static void setResourcePathForTesting(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QColor m_fallback;
    QPixmap m_image;
};
