/*
 * Shows short messages in a bar near the bottom of a window, one at a time, through a host widget
 * that is a child of that window. start() puts a message on screen, begins the fade-in and sets
 * the timer. The timer or a click leads to hideCurrent(), and the end of its fade-out to next(),
 * which starts the next queued message or hides the bar. m_opacity carries over between these
 * steps, so an interrupted fade goes on from where it stood.
 */
#include "controls/app_toast.h"

#include "controls/accessible_announce.h"
#include "controls/accessible_role.h"

#include "config/theme.h"
#include "utils/clock_timer.h"
#include "controls/material_icon.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace {
constexpr int kMargin = 16;
constexpr int kIconSize = 20;
constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kGap = 10;
constexpr int kMaxWidth = 560;
constexpr int kFontPx = 14;
constexpr int kFadeMs = 180;
} // namespace

void showAppToast(QWidget *context, const QString &message, AppToastOptions options)
{
    if (!context)
        return;
    AppToastHost::of(context)->showMessage(AppToastHost::messageFor(message, options));
}

AppToastMessage AppToastHost::messageFor(const QString &text, AppToastOptions options)
{
    // Success is tested first, so it wins if both flags are set.
    if (options.success)
        return {text, QStringLiteral("check_circle"), QColor::fromRgba(Theme::kSuccess), 2000};
    if (options.error)
        return {text, QStringLiteral("error"), QColor::fromRgba(Theme::kError), 2000};
    return {text, QStringLiteral("info"), QColor::fromRgba(Theme::kToastDark), 2000};
}

AppToastHost *AppToastHost::of(QWidget *context)
{
    QWidget *window = context->window();
    // Only direct children are searched, so the host of a dialog nested under this window is not
    // mistaken for its own.
    if (auto *host = window->findChild<AppToastHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new AppToastHost(window);
}

AppToastHost::AppToastHost(QWidget *window)
    : QWidget(window)
    , m_timer(new ClockTimer(this))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("appToast"));
    AccessibleRole::set(this, QAccessible::Notification);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(Theme::font(kFontPx));
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &AppToastHost::hideCurrent);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        update();
    });
    // Both fades end here. The opacity tells them apart: 1.0 after a fade-in, when the message
    // must stay, and 0.0 after a fade-out.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_opacity <= 0.0)
            next();
    });
    window->installEventFilter(this);
    QWidget::hide();
}

// Replaces what is on screen at once; messages already queued are kept and follow it.
void AppToastHost::showMessage(const AppToastMessage &message)
{
    start(message);
}

void AppToastHost::enqueue(const AppToastMessage &message)
{
    // m_showing stays true until the fade-out has ended, so a message arriving during the fade
    // waits in the queue instead of cutting in.
    if (!m_showing && m_queue.isEmpty()) {
        start(message);
        return;
    }
    m_queue.append(message);
}

void AppToastHost::start(const AppToastMessage &message)
{
    m_current = message;
    m_showing = true;
    m_fade->stop();
    // Starting from the current opacity avoids a flash: a message that arrives when the bar is at
    // 0.4 rises from 0.4 to 1.0.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(1.0);
    Clock::startAnimation(m_fade, kFadeMs);
    // The size depends on the text, so m_current has to be set before this.
    place();
    QWidget::show();
    raise();
    update();
    AccessibleAnnounce::statusMessage(this, message.text);
    // The time counts from here and so includes the fade-in. Starting it again also gives a
    // replacing message its full duration.
    m_timer->start(message.durationMs);
    emit messageShown(message.text);
}

void AppToastHost::hideCurrent()
{
    // After a click the timer may still be running; left alone, it would fire later and start the
    // fade-out again.
    m_timer->stop();
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(0.0);
    Clock::startAnimation(m_fade, kFadeMs);
}

void AppToastHost::next()
{
    if (!m_queue.isEmpty()) {
        start(m_queue.takeFirst());
        return;
    }
    m_showing = false;
    m_current = {};
    QWidget::hide();
}

QSize AppToastHost::sizeHint() const
{
    const QWidget *window = parentWidget();
    // In a 400-pixel window 368 is available and the text gets 306 after padding, icon and gap. A
    // 1000-pixel window hits the limit of 560, leaving 498. The floor of 120 keeps the text width
    // positive in very narrow windows.
    const int available = std::max(120, (window ? window->width() : 400) - 2 * kMargin);
    const int maxWidth = std::min(kMaxWidth, available);
    const int textMax = maxWidth - 2 * kPadH - kIconSize - kGap;
    const QFontMetrics fm(font());
    const QRect text = fm.boundingRect(QRect(0, 0, textMax, 10000), Qt::TextWordWrap, m_current.text);
    const int width = std::min(maxWidth, text.width() + 2 * kPadH + kIconSize + kGap + 2);
    const int height = std::max(kIconSize, text.height()) + 2 * kPadV;
    return {width, height};
}

void AppToastHost::place()
{
    const QWidget *window = parentWidget();
    if (!window)
        return;
    const QSize size = sizeHint();
    // Centred, with the margin below: a 560 × 44 bar in a 1000 × 700 window lands at x = 220, y =
    // 640.
    setGeometry((window->width() - size.width()) / 2, window->height() - kMargin - size.height(),
                size.width(), size.height());
}

QRect AppToastHost::textRect(const QRect &bar) const
{
    // Must take off the same padding, icon and gap as sizeHint() adds, or the text would wrap
    // differently from how it was measured.
    return bar.adjusted(kPadH + kIconSize + kGap, kPadV, -kPadH, -kPadV);
}

void AppToastHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(bar, 10, 10);
    p.fillPath(path, m_current.background);
    const QRect iconRect(kPadH, (height() - kIconSize) / 2, kIconSize, kIconSize);
    MaterialIcon::paint(p, iconRect, m_current.icon, Qt::white, kIconSize);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(textRect(rect()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_current.text);
}

void AppToastHost::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from travelling on to the parent window.
    event->accept();
    hideCurrent();
}

bool AppToastHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_showing)
        place();
    // A new child is stacked above its siblings and would cover the bar. The raise waits for the
    // event loop because ChildAdded can arrive while the child is still being constructed.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && m_showing)
        QTimer::singleShot(0, this, [this] { raise(); });
    return QWidget::eventFilter(watched, event);
}
