/*
 * Draws a floating round button and turns mouse input on it into either a drag or a click. A press
 * records the pointer and the current offset, moves recompute the offset from those two, and the
 * release emits clicked() only if no drag took place. The position derives from the offset and the
 * parent's size, so a change of either places the button again.
 */
#include "screens/people/person_add_button.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

PersonAddButton::PersonAddButton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("personAddButton"));
    setFixedSize(kSize + 8, kSize + 8); // room for the shadow
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("添加联系人"));
    setAccessibleName(QStringLiteral("添加联系人"));
    // The parent is used without a check here and in place(), so it must not be null.
    parent->installEventFilter(this);
    place();
}

void PersonAddButton::setOffset(const QPoint &offset)
{
    m_offset = offset;
    place();
}

void PersonAddButton::place()
{
    QWidget *p = parentWidget();
    // The 4 is the margin left of the disc inside the widget. With a parent 400 wide and offset
    // 16, x is 400 - 16 - 56 - 4 = 324, so the disc spans 328 to 384, 16 short of the parent's
    // edge.
    move(p->width() - m_offset.x() - kSize - 4, p->height() - m_offset.y() - kSize - 4);
    raise();
}

bool PersonAddButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void PersonAddButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(4, 3, kSize, kSize);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawEllipse(disc.translated(0, 2));
    p.setBrush(QColor::fromRgba(m_pressed ? Theme::kPrimaryDark : Theme::kPrimary));
    p.drawEllipse(disc);
    MaterialIcon::paint(p, disc, u"add", Qt::white, 30);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(Theme::kPrimaryDeep), 2));
        p.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
}

void PersonAddButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragged = false;
    // Global coordinates, because the widget itself moves during a drag and local ones would shift
    // with it.
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressOffset = m_offset;
    update();
}

void PersonAddButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
    // Less than 4 pixels of travel (horizontal plus vertical) still counts as a click. Once
    // passed, m_dragged stays set until the next press, so dragging back to the start does not
    // click.
    if (!m_dragged && delta.manhattanLength() < 4)
        return;
    m_dragged = true;
    // Right offset shrinks as the pointer moves right, bottom as it moves down.
    setOffset(QPoint(m_pressOffset.x() - delta.x(), m_pressOffset.y() - delta.y()));
}

void PersonAddButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    if (!m_dragged && rect().contains(event->position().toPoint()))
        emit clicked();
}

void PersonAddButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
