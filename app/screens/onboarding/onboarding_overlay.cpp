/*
 * Draws the dim, the spotlight hole and the bubble's shadow, and keeps them in step with a target
 * that can move at any time. A new target, a resize, a window frame or the watch timer leads to
 * relayout(), which looks the target up, computes a layout and stores it for paintEvent().
 * relayout() stops early when nothing differs, which also ends the loop in which its own repaint
 * causes the next window frame. While the target is covered, the timer takes over from the
 * window's frames.
 */
#include "screens/onboarding/onboarding_overlay.h"

#include "controls/page_stack.h"
#include "screens/onboarding/onboarding_bubble.h"
#include "utils/clock_timer.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

using namespace OnboardingGeometry;

namespace {

// The card's soft shadow: black at 8 %, 6 down, blurred over 16.
void paintShadow(QPainter &p, const QRectF &card)
{
    constexpr int kSteps = 8;
    constexpr qreal kBlur = 16;
    p.setPen(Qt::NoPen);
    const QRectF base = card.translated(0, 6);
    for (int i = kSteps; i >= 1; --i) {
        // Layers go from the largest to the smallest: i = 8 grows the card by 16 * 8 / 8 / 2 = 8
        // px on each side, i = 1 by 1 px. They overlap most near the card, so the edge fades
        // outwards.
        const qreal grow = kBlur * i / kSteps / 2;
        // The layers add up to about 8 % in the middle.
        p.setBrush(QColor(0, 0, 0, int(255 * 0.08 / kSteps * 1.6)));
        p.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), kCardRadius + grow, kCardRadius + grow);
    }
}

} // namespace

OnboardingOverlay::OnboardingOverlay(OnboardingBubble *bubble, PageStack *stack, QWidget *parent)
    : QWidget(parent)
    , m_bubble(bubble)
    , m_stack(stack)
    , m_watch(new ClockTimer(this))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("onboardingOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);

    m_watch->setInterval(kWatchMs);
    connect(m_watch, &ClockTimer::timeout, this, &OnboardingOverlay::relayout);

    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        if (m_bubble) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_bubble->graphicsEffect()))
                effect->setOpacity(m_opacity);
        }
        update();
    });
    // Removing the effect also deletes it, so the bubble is painted directly again after the fade.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        m_opacity = 1.0;
        if (m_bubble)
            m_bubble->setGraphicsEffect(nullptr);
        update();
    });
}

OnboardingOverlay::~OnboardingOverlay()
{
    // Both are child objects, which QObject deletes after this class's own members are gone;
    // stopping them first keeps their handlers from running that late.
    m_watch->stop();
    m_fade->stop();
    if (m_window)
        m_window->removeEventFilter(this);
}

bool OnboardingOverlay::isWatching() const
{
    return m_watch->isActive();
}

void OnboardingOverlay::setTarget(const QString &target)
{
    m_target = target;
    relayout();
}

void OnboardingOverlay::watchWindow()
{
    QWidget *w = window();
    // Without a parent the overlay is its own window, and there is nothing to follow. After a move
    // to another window the filter moves along, so only one window is watched.
    if (w == m_window || w == this)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = w;
    m_window->installEventFilter(this);
}

void OnboardingOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchWindow();
    if (!m_faded) {
        m_faded = true;
        // The effect starts at 0 so that the bubble does not flash up before the first step of the
        // fade. It is left out when the clock gives the fade no duration.
        if (m_bubble && Clock::animationMs(kFadeMs) > 0) {
            auto *effect = new QGraphicsOpacityEffect(m_bubble);
            effect->setOpacity(0.0);
            m_bubble->setGraphicsEffect(effect);
        }
        Clock::startAnimation(m_fade, kFadeMs);
    }
    scheduleRelayout();
}

void OnboardingOverlay::resizeEvent(QResizeEvent *)
{
    relayout();
}

bool OnboardingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // A frame of the window is about to be drawn: the target may have moved.
    if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_covered)
        scheduleRelayout();
    // The filter only listens; the window must still handle its own event.
    return false;
}

void OnboardingOverlay::scheduleRelayout()
{
    if (m_relayoutQueued)
        return;
    // Requests made before the event loop turns again collapse into one lookup. The flag is
    // cleared before relayout() runs, so a request made during it is queued instead of lost.
    m_relayoutQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_relayoutQueued = false;
        relayout();
    }, Qt::QueuedConnection);
}

void OnboardingOverlay::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    if (covered)
        m_watch->start();
    else
        m_watch->stop();
    emit coveredChanged(covered);
}

void OnboardingOverlay::relayout()
{
    using OnboardingTargetLookup::Placement;
    watchWindow();
    const OnboardingTargetLookup::Result found = OnboardingTargetLookup::find(m_target, m_stack, this);
    m_placement = found.placement;
    // Leaves m_layout as it was: the target has no usable position until the timer finds it in
    // front again.
    if (found.placement == Placement::Covered) {
        setCovered(true);
        return;
    }
    setCovered(false);

    const bool hasTarget = !m_target.isEmpty();
    std::optional<QRectF> hole;
    if (found.placement == Placement::Shown)
        hole = QRectF(found.rect);
    const int cardHeight = m_bubble ? m_bubble->cardHeightForWidth(int(bubbleWidth(width()))) : 0;
    const Layout next = OnboardingGeometry::layout(QSizeF(size()), hole, cardHeight);
    if (m_laidOut && next == m_layout && hasTarget == m_hasTarget)
        return;
    // A change of the hole or the flag alters the dim everywhere, so it needs a full repaint; a
    // moved card or arrow does not.
    const bool spotlightChanged = !m_laidOut || next.hole != m_layout.hole || hasTarget != m_hasTarget;
    const QRectF oldCard = m_layout.bubble;
    m_layout = next;
    m_hasTarget = hasTarget;
    m_laidOut = true;
    if (m_bubble) {
        m_bubble->place(next.bubble.toRect(), next.arrowTipX, next.above);
        emit bubbleMoved();
    }
    if (spotlightChanged) {
        update();
    } else {
        // Only the bubble moved: its old and new shadow.
        const int margin = 24;
        // The shadow reaches at most 8 px of growth plus 6 px of offset, 14 px below the card, so
        // 24 px covers it.
        update(oldCard.toAlignedRect().adjusted(-margin, -margin, margin, margin));
        update(next.bubble.toAlignedRect().adjusted(-margin, -margin, margin, margin));
    }
}

void OnboardingOverlay::paintEvent(QPaintEvent *)
{
    if (m_covered || !m_laidOut)
        return;
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QPainterPath dim = dimmedArea(QSizeF(size()), m_layout.hole, m_hasTarget);
    if (!dim.isEmpty())
        p.fillPath(dim, QColor(0, 0, 0, int(255 * kDimOpacity)));
    if (m_bubble && m_bubble->isVisible())
        paintShadow(p, m_layout.bubble);
}
