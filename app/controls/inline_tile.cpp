/*
 * Paints a whole row by hand from the title, the hover flag and the focus state, and runs a stored
 * callback on a left-button release inside the row or on Space, Return or Enter. Enter and leave
 * events and a new title schedule a repaint. The callback may be empty: releases then do nothing
 * and keys go on to the base class.
 */
#include "controls/inline_tile.h"

#include "config/theme.h"
#include "config/ui_config.h"
#include "controls/material_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

InlineTile::InlineTile(const QString &title, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("inlineTile"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The row takes extra width, but its height stays at the hint's 60.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InlineTile::setTitle(const QString &title)
{
    m_title = title;
    update();
}

QSize InlineTile::sizeHint() const
{
    return {240, 60};
}

void InlineTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1-pixel line straddles its path, so the half-pixel inset keeps the border inside the
    // widget and on whole pixels.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::kFieldRadius,
                        Theme::kFieldRadius);
    p.fillPath(path, m_hover ? QColor::fromRgba(Theme::kRowHover) : Qt::white);
    p.setPen(QPen(hasFocus() ? QColor::fromRgba(Theme::kPrimary)
                             : QColor::fromRgba(Theme::kFieldBorder), 1));
    p.drawPath(path);

    const int h = height();
    MaterialIcon::paint(p, QRect(12, (h - 22) / 2, 22, 22), u"event",
                        QColor::fromRgba(Theme::kPrimary), 22);
    const UiConfig ui = UiConfig::of(this);
    // The column starts 12 after the icon (12 + 22 + 12) and leaves 40 for the arrow. In a 300 by
    // 60 tile it is 214 by 44 at (46, 8): the title sits at the bottom of the upper 22, the
    // caption starts at y 32.
    const QRect text(46, 8, width() - 46 - 40, h - 16);
    p.setPen(QColor::fromRgba(Theme::kText));
    p.setFont(Theme::font(ui.scaled(14), QFont::DemiBold));
    p.drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignBottom, m_title);
    p.setPen(QColor::fromRgba(Theme::kTextMuted));
    p.setFont(Theme::font(12));
    p.drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("每年此日"));
    MaterialIcon::paint(p, QRect(width() - 36, (h - 24) / 2, 24, 24), u"arrow_drop_down",
                        QColor::fromRgba(Theme::kTextMuted), 24);
}

void InlineTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Moving off the row before releasing the button cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

void InlineTile::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
         || event->key() == Qt::Key_Enter) && m_action) {
        // A handled key stops here; the base class would ignore it and let it travel on to the
        // parent.
        m_action();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InlineTile::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void InlineTile::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}
