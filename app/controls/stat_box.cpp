/*
 * Builds a tile from two stacked text labels and paints a faint, rounded wash of the same colour
 * behind them. Label, value and colour are fixed in the constructor; only the background is drawn
 * by hand.
 */
#include "controls/stat_box.h"

#include "config/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

StatBox::StatBox(const QString &label, const QString &value, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setObjectName(QStringLiteral("statBox"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    setSizePolicy(policy);
    // The transparent background lets the wash from paintEvent() show through the labels.
    const QString css = QStringLiteral("color: %1; background: transparent;").arg(color.name());
    auto *labelText = new QLabel(label);
    labelText->setObjectName(QStringLiteral("statLabel"));
    labelText->setFont(Theme::font(12));
    labelText->setStyleSheet(css);
    auto *valueText = new QLabel(value);
    valueText->setObjectName(QStringLiteral("statValue"));
    valueText->setFont(Theme::font(18, QFont::Bold));
    valueText->setStyleSheet(css);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(2);
    layout->addWidget(labelText);
    layout->addWidget(valueText);
}

void StatBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = m_color;
    // Replaces the alpha on a copy, so m_color keeps its own value for the next paint.
    tint.setAlphaF(0.06f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, tint);
}
