#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A spinning arc: the busy indicator of the program. It spins only while
// shown.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size = 28, QColor color = {}, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    QColor m_color;
    QVariantAnimation *m_spin;
    int m_angle = 0;
};

// A busy indicator centred in an otherwise empty page: on white, or over
// whatever lies under it (a page's own background).
class CenteredBusyPage : public QWidget {
    Q_OBJECT
public:
    enum class Background { White, Transparent };
    explicit CenteredBusyPage(QWidget *parent = nullptr, Background background = Background::White);
};
