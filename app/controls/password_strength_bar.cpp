/*
 * Shows a password's strength as three segments and a word. setPassword() stores the score that
 * painting and word() read, so the password itself is not kept.
 */
#include "controls/password_strength_bar.h"

#include "config/theme.h"
#include "utils/password_strength.h"

#include <QPainter>

namespace {
constexpr int kWordWidth = 28;
constexpr int kGap = 6;
constexpr int kBarHeight = 4;
} // namespace

PasswordStrengthBar::PasswordStrengthBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("passwordStrength"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Hiding explicitly keeps the bar out of sight when its parent is shown, until setPassword()
    // yields a score above 0.
    hide();
}

void PasswordStrengthBar::setPassword(const QString &password)
{
    m_score = passwordStrength(password);
    setVisible(m_score > 0);
    update();
}

QString PasswordStrengthBar::word() const
{
    return passwordStrengthLabel(m_score);
}

QSize PasswordStrengthBar::sizeHint() const
{
    return {240, 20};
}

void PasswordStrengthBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor filled = passwordStrengthColor(m_score);
    const QColor empty = passwordStrengthColor(0);
    const int barsWidth = width() - kWordWidth - kGap;
    // At width 240, 206 px remain beside the word; less two gaps of 6, each segment is 194 / 3,
    // about 64.7 px wide.
    const double segment = (barsWidth - 2.0 * kGap) / 3.0;
    const double y = (height() - kBarHeight) / 2.0;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i < m_score ? filled : empty);
        p.drawRoundedRect(QRectF(i * (segment + kGap), y, segment, kBarHeight), 2, 2);
    }
    p.setPen(filled);
    p.setFont(Theme::font(Theme::kFontSmall, QFont::DemiBold));
    p.drawText(QRect(width() - kWordWidth, 0, kWordWidth, height()), Qt::AlignRight | Qt::AlignVCenter, word());
}
