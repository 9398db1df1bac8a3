/*
 * Draws one menu entry by hand on top of QAbstractButton, which supplies the click handling, the
 * text and the enabled state. The setters and the enter and leave handlers store a flag or string
 * and ask for a repaint; paintEvent() then derives the whole look from that state, in the order
 * ground, icon, texts, chevron.
 */
#include "screens/profile/profile_menu_row.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

ProfileMenuRow::ProfileMenuRow(const QString &icon, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // Focus can come by Tab as well as by a click.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void ProfileMenuRow::setSubtitle(const QString &subtitle)
{
    m_subtitle = subtitle;
    update();
}

void ProfileMenuRow::setDanger(bool danger)
{
    m_danger = danger;
    update();
}

QSize ProfileMenuRow::sizeHint() const
{
    // The width is a mere suggestion, since the size policy expands sideways; the height is fixed
    // by that policy.
    return {320, kHeight};
}

void ProfileMenuRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ProfileMenuRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ProfileMenuRow::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter are handled here so that they trigger the row like Space, which the base
    // class deals with. animateClick() shows the press and emits clicked like a mouse click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ProfileMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QColor accent = QColor::fromRgba(m_danger ? Theme::kError : Theme::kPrimary);
    // The inset of 2 leaves room for the focus outline, whose 1.5 wide pen reaches past the path
    // on both sides.
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    // A danger row has its ground at all times; other rows get one under the mouse, if enabled, or
    // with the focus.
    if (m_danger || (m_hovered && enabled) || hasFocus()) {
        QPainterPath ground;
        ground.addRoundedRect(area, 10, 10);
        QColor fill = m_danger ? Theme::withOpacity(Theme::kError, m_hovered ? 0.10 : 0.06)
                               : QColor(0xF3, 0xF6, 0xFA);
        p.fillPath(ground, fill);
        if (hasFocus()) {
            p.setPen(QPen(Theme::withOpacity(accent.rgba(), 0.6), 1.5));
            p.drawPath(ground);
        }
    }
    // Set after the ground is filled, so the fading applies to the icon, the texts and the chevron
    // but not to the ground.
    if (!enabled)
        p.setOpacity(0.45);

    const int iconBox = 34;
    // Centred vertically: at a height of 56 the tile starts at (56 - 34) / 2 = 11.
    const QRectF iconRect(14, (height() - iconBox) / 2.0, iconBox, iconBox);
    QPainterPath tile;
    tile.addRoundedRect(iconRect, 9, 9);
    p.fillPath(tile, Theme::withOpacity(accent.rgba(), 0.12));
    MaterialIcon::paint(p, iconRect, m_icon, accent, 20);

    const int textLeft = int(iconRect.right()) + 14;
    const int chevronWidth = 28;
    QFont titleFont = Theme::font(Theme::kFontSubtitle, QFont::Medium);
    QFont subFont = Theme::font(Theme::kFontCaption);
    // For a row 320 wide the tile ends at 48, the text starts at 62 and gets 320 - 62 - 28 - 8 =
    // 222, so it stops at 284, just before the chevron's box at 286.
    const int textWidth = width() - textLeft - chevronWidth - 8;
    p.setFont(titleFont);
    p.setPen(m_danger ? accent : QColor::fromRgba(Theme::kText));
    if (m_subtitle.isEmpty()) {
        p.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, textWidth));
    } else {
        // These fixed offsets suit a row of kHeight: the title takes 8 to 30 and the subtitle 29
        // to 47 of the 56 pixels.
        p.drawText(QRect(textLeft, 8, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, textWidth));
        p.setFont(subFont);
        p.setPen(QColor::fromRgba(Theme::kTextMuted));
        p.drawText(QRect(textLeft, 29, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(subFont).elidedText(m_subtitle, Qt::ElideRight, textWidth));
    }
    MaterialIcon::paint(p, QRectF(width() - chevronWidth - 6, 0, chevronWidth, height()), u"chevron_right",
                        QColor::fromRgba(m_danger ? Theme::kError : Theme::kTextMuted), 22);
}
