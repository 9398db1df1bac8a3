/*
 * Paints a white rounded panel with a border behind a padded column, whose widgets then draw on
 * top of it.
 */
#include "controls/app_card.h"

#include "config/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

AppCard::AppCard(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("appCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(10);
    if (content)
        m_column->addWidget(content);
}

void AppCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel pen on pixel centres: at a width of 100 the path runs
    // from 0.5 to 99.5, so the border stays crisp and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::kAppCardRadius,
                        Theme::kAppCardRadius);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(QColor::fromRgba(Theme::kBorder), 1));
    p.drawPath(path);
}
