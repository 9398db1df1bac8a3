#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

// A round floating button over its parent's content: a disc in `color`
// showing a Material icon or, when `glyph` is given, that text (an emoji).
// It sits `margin` from the parent's right and bottom edges plus an offset;
// dragging moves it with the pointer. A bounded button is always kept
// wholly inside its parent, also when the parent shrinks; a free one goes
// wherever it is dragged. A click without movement, or Return/Space, emits
// clicked(). The tooltip is its accessible name.
class FloatingButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 12;
    // Room around the disc for its shadow: a margin of -kShadow measures
    // offsets from the disc's edge instead of the button's.
    static constexpr int kShadow = 4;

    struct Look {
        QString icon;     // Material icon name
        QString glyph{};  // shown instead of the icon when set and a colour
                          // emoji font is installed (else the icon shows)
        QColor color;
        QColor pressedColor{}; // while pressed; unset: `color` a shade darker
        int size = 56;
    };

    struct Placement {
        int margin = kMargin; // from the parent's right and bottom edges at offset zero
        bool bounded = true;  // kept wholly inside the parent
    };

    FloatingButton(Look look, const QString &tooltip, QWidget *parent);
    FloatingButton(Look look, const QString &tooltip, QWidget *parent, Placement placement);

    // How far the button has been moved from its home corner (x to the
    // left, y up), after keeping it inside.
    QPoint offset() const { return m_offset; }
    void setOffset(const QPoint &offset);
    // The offset kept inside a parent of `parentSize` (the rule of place()
    // for a bounded button).
    static QPoint clampOffset(const QPoint &offset, const QSize &parentSize, int size, int margin = kMargin);
    // Whether a colour emoji font is installed.
    static bool hasEmojiFont();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    Look m_look;
    Placement m_placement;
    QPoint m_offset;
    QPoint m_pressGlobal;
    QPoint m_pressOffset;
    bool m_pressed = false;
    bool m_dragged = false;
};
