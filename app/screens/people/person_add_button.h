#pragma once

#include <QPoint>
#include <QWidget>

// The floating "+" on a blue disc of the people tab. It sits at an offset
// from the right and bottom edges of its parent; dragging moves it with the
// pointer (no bounds, not stored), a click without movement emits clicked().
class PersonAddButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 56;
    static constexpr int kStartOffset = 16;

    explicit PersonAddButton(QWidget *parent);

    // Offset of the button's right and bottom edges from the parent's.
    QPoint offset() const { return m_offset; }
    void setOffset(const QPoint &offset);
    // Places the button in its parent by the offset.
    void place();

    QSize sizeHint() const override { return {kSize, kSize}; }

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
    QPoint m_offset{kStartOffset, kStartOffset};
    QPoint m_pressGlobal;
    QPoint m_pressOffset;
    bool m_pressed = false;
    bool m_dragged = false;
};
