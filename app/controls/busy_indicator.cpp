/*
 * Draws a rotating arc over a faint full ring, turned by an endless animation that runs between
 * the show and hide events. The page class merely centres one such indicator.
 */
#include "controls/busy_indicator.h"

#include "config/theme.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

BusyIndicator::BusyIndicator(int size, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(color.isValid() ? color : QColor::fromRgba(Theme::kPrimary))
    , m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(size, size);
    // Clicks go to whatever lies beneath, such as a button that holds the indicator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setStartValue(0);
    // 360 looks the same as 0, so the endless loop shows no jump. One turn takes 0.9 seconds.
    m_spin->setEndValue(360);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toInt();
        update();
    });
}

void BusyIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, m_size / 10.0);
    // The pen straddles its outline, so the ring is inset by a full stroke to avoid clipping. Size
    // 16 gives the minimum stroke of 2, size 32 gives 3.2.
    const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = m_color;
    track.setAlphaF(0.18f);
    p.setPen(QPen(track, stroke));
    p.drawEllipse(r);
    p.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are counter-clockwise in 1/16 degree; spin clockwise.
    p.drawArc(r, (90 - m_angle) * 16, -100 * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden indicator would otherwise keep the animation timer running.
    m_spin->stop();
}

CenteredBusyPage::CenteredBusyPage(QWidget *parent, Background background)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("centeredBusyPage"));
    if (background == Background::White) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new BusyIndicator(32), 0, Qt::AlignCenter);
}
