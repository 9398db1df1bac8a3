/*
 * Positions a painted disc by an offset from its parent's bottom right corner. Dragging,
 * setOffset() and parent resizes all go through place(), which limits the offset for a bounded
 * button and then moves the widget. The mouse handlers share the pressed and dragged flags to tell
 * a click from a drag, while the keyboard emits the same signal directly.
 */
#include "controls/floating_button.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

FloatingButton::FloatingButton(Look look, const QString &tooltip, QWidget *parent)
    : FloatingButton(std::move(look), tooltip, parent, Placement{})
{
}

FloatingButton::FloatingButton(Look look, const QString &tooltip, QWidget *parent, Placement placement)
    : QWidget(parent)
    , m_look(std::move(look))
    , m_placement(placement)
{
    // The shadow room is added on both sides: a disc of 56 makes a widget of 64.
    setFixedSize(m_look.size + 2 * kShadow, m_look.size + 2 * kShadow);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // Watches the parent for resizes, so a parent is required; place() uses it without a check as
    // well.
    parent->installEventFilter(this);
    place();
}

QPoint FloatingButton::clampOffset(const QPoint &offset, const QSize &parentSize, int size, int margin)
{
    const int box = size + 2 * kShadow;
    // Offsets run from the home corner (margin in from the bottom right)
    // to margin in from the top left corner of the parent.
    const int maxX = std::max(-margin, parentSize.width() - box - 2 * margin);
    const int maxY = std::max(-margin, parentSize.height() - box - 2 * margin);
    return {std::clamp(offset.x(), -margin, maxX), std::clamp(offset.y(), -margin, maxY)};
}

bool FloatingButton::hasEmojiFont()
{
    // Looked up once per run, as painting asks for it repeatedly; fonts added later are not
    // noticed.
    static const bool has = [] {
        for (const QString &family : QFontDatabase::families()) {
            if (family.contains(QLatin1String("emoji"), Qt::CaseInsensitive))
                return true;
        }
        return false;
    }();
    return has;
}

void FloatingButton::setOffset(const QPoint &offset)
{
    m_offset = offset;
    place();
}

void FloatingButton::place()
{
    QWidget *p = parentWidget();
    const int margin = m_placement.margin;
    if (m_placement.bounded)
        m_offset = clampOffset(m_offset, p->size(), m_look.size, margin);
    move(p->width() - margin - width() - m_offset.x(), p->height() - margin - height() - m_offset.y());
    // Keeps the button above siblings that were created or raised since the last placement.
    raise();
}

bool FloatingButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void FloatingButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Raised by one pixel so that the shadow, drawn two lower, still fits: at size 56 the disc
    // spans 3 to 59 and the shadow 5 to 61 of 64.
    const QRectF disc(kShadow, kShadow - 1, m_look.size, m_look.size);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawEllipse(disc.translated(0, 2));
    const QColor pressed = m_look.pressedColor.isValid() ? m_look.pressedColor : m_look.color.darker(115);
    p.setBrush(m_pressed ? pressed : m_look.color);
    p.drawEllipse(disc);
    if (!m_look.glyph.isEmpty() && hasEmojiFont()) {
        QFont f = font();
        // Integer arithmetic: 56 * 11 / 20 gives 30 pixels, the same as the icon size of 56 / 2 +
        // 2 below.
        f.setPixelSize(m_look.size * 11 / 20);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(disc, Qt::AlignCenter, m_look.glyph);
    } else {
        MaterialIcon::paint(p, disc, m_look.icon, Qt::white, m_look.size / 2 + 2);
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(Theme::kPrimaryDeep), 2));
        p.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
}

void FloatingButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragged = false;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressOffset = m_offset;
    update();
}

void FloatingButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    // Measured from the press point in global coordinates, because local ones shift as the button
    // moves under the pointer.
    const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
    // Jitter below 4 pixels still counts as a click. Once passed, the threshold no longer applies,
    // so dragging back to the start does not turn the drag into a click.
    if (!m_dragged && delta.manhattanLength() < 4)
        return;
    m_dragged = true;
    // Offsets grow to the left and upwards, hence the subtraction: moving 30 pixels left gives a
    // delta of -30 and adds 30 to the offset.
    setOffset(QPoint(m_pressOffset.x() - delta.x(), m_pressOffset.y() - delta.y()));
}

void FloatingButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    // Releasing outside the widget cancels the click, even when the pointer was not dragged far
    // enough to move the button.
    if (!m_dragged && rect().contains(event->position().toPoint()))
        emit clicked();
}

void FloatingButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
