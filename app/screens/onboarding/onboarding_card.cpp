/*
 * Paints a guide choice by hand on top of QAbstractButton, which supplies clicks, focus and the
 * pressed state. The constructor hands the title to the button's own text, while the icon,
 * subtitle and highlight stay in members. Enter and leave events flip m_hover and ask for a
 * repaint, and paintEvent() derives the whole picture from these values and the current size.
 */
#include "screens/onboarding/onboarding_card.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kTile = 44;
constexpr int kPad = 16;
} // namespace

OnboardingCard::OnboardingCard(const QString &icon, const QString &title, const QString &subtitle,
                               bool highlighted, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_subtitle(subtitle)
    , m_highlighted(highlighted)
{
    setObjectName(QStringLiteral("onboardingCard"));
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The height is pinned to the kHeight of sizeHint(), so a wide column stretches the card
    // sideways only.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OnboardingCard::sizeHint() const
{
    return {320, kHeight};
}

QSize OnboardingCard::minimumSizeHint() const
{
    return {200, kHeight};
}

void OnboardingCard::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OnboardingCard::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void OnboardingCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel border on pixel centres, so antialiasing does not
    // smear it over two rows and its outer half is not clipped.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = m_highlighted ? Theme::withOpacity(Theme::kPrimary, 0.4) : QColor::fromRgba(Theme::kBorder);
    // Focus wins over the highlight: full primary instead of the 40 % tint, and a pen of 2 instead
    // of 1.
    if (hasFocus())
        border = QColor::fromRgba(Theme::kPrimary);
    p.setPen(QPen(border, hasFocus() ? 2 : 1));
    p.setBrush(isDown() || m_hover ? QColor::fromRgba(Theme::kRowHover) : QColor(Qt::white));
    p.drawRoundedRect(card, Theme::kCardRadius, Theme::kCardRadius);

    const QRectF tile(kPad, (height() - kTile) / 2.0, kTile, kTile);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(Theme::kPrimaryPale));
    p.drawRoundedRect(tile, 12, 12);
    MaterialIcon::paint(p, tile, m_icon, QColor::fromRgba(Theme::kPrimary), 24);

    const qreal textLeft = tile.right() + 14;
    const qreal chevron = 24;
    // What is left between the tile and the chevron. At the hinted width of 320, textLeft is 16 +
    // 44 + 14 = 74 and the text gets 320 - 74 - 16 - 24 - 6 = 200; longer text is elided.
    const qreal textWidth = width() - textLeft - kPad - chevron - 6;
    QFont titleFont = Theme::font(Theme::kFontSubtitle, QFont::Bold);
    QFont subFont = Theme::font(Theme::kFontCaption);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subFont);
    const qreal block = tm.height() + 4 + sm.height();
    const qreal top = (height() - block) / 2;
    p.setFont(titleFont);
    p.setPen(Theme::textColor(Theme::TextRole::Primary));
    p.drawText(QRectF(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(text(), Qt::ElideRight, textWidth));
    p.setFont(subFont);
    p.setPen(Theme::textColor(Theme::TextRole::Muted));
    p.drawText(QRectF(textLeft, top + tm.height() + 4, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(m_subtitle, Qt::ElideRight, textWidth));
    MaterialIcon::paint(p, QRectF(width() - kPad - chevron, (height() - chevron) / 2.0, chevron, chevron),
                        u"chevron_right", QColor::fromRgba(Theme::kChevron), 22);
}
