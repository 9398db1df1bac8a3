/*
 * Shows one content widget over a host and delivers a result when it closes. The constructor
 * parents the content, starts the opening animation and moves the focus in; each animation step
 * updates m_progress, from which layoutContent() and paintEvent() derive the position and the
 * scrim. finish() settles the promise behind result(), emits finished(), gives the focus back and
 * animates to 0, after which the overlay deletes itself. When m_failed is set, an error view
 * stands in for the content, with its own layout, and the overlay can always be dismissed.
 */
#include "controls/modal_overlay.h"

#include "controls/accessible_announce.h"
#include "controls/accessible_role.h"

#include "config/theme.h"
#include "controls/page_stack.h"
#include "controls/ui_error_screen.h"
#include "utils/clock_timer.h"
#include "utils/error_log.h"

#include <QApplication>
#include <QCoroFuture>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace {
constexpr int kOpenMs = 220;
constexpr int kCloseMs = 160;
constexpr int kSheetMaxWidth = 640;
constexpr int kDialogMargin = 24;
} // namespace

ModalOverlay *ModalOverlay::open(QWidget *context, QWidget *content, Placement placement)
{
    QWidget *host = PageStack::of(context);
    if (!host)
        host = context ? context->window() : nullptr;
    Q_ASSERT(host);
    auto *overlay = new ModalOverlay(host, content, placement);
    overlay->show();
    overlay->raise();
    return overlay;
}

ModalOverlay *ModalOverlay::open(QWidget *context, const std::function<QWidget *()> &build, Placement placement)
{
    QWidget *content = nullptr;
    std::exception_ptr failure;
    try {
        content = build();
    } catch (...) {
        // The exception is logged and kept for the error view; it does not reach the caller.
        failure = std::current_exception();
        ErrorLog::captureAsync(failure);
    }
    // A builder that returns null gets an empty widget, since the constructor uses the content
    // without a check.
    if (!failure)
        return open(context, content ? content : new QWidget, placement);
    ModalOverlay *overlay = open(context, new UiErrorScreen(UiErrorScreen::describe(failure)), placement);
    // The constructor laid the view out as ordinary content because m_failed was still false, so
    // it is laid out again here.
    overlay->m_failed = true;
    overlay->layoutContent();
    return overlay;
}

void ModalOverlay::showError(std::exception_ptr error)
{
    m_failed = true;
    m_content->removeEventFilter(this);
    m_content->hide();
    // Deletion is deferred because the failing event handler may belong to this very content.
    m_content->deleteLater();
    m_content = new UiErrorScreen(UiErrorScreen::describe(error), {}, this);
    m_content->installEventFilter(this);
    layoutContent();
    // A child added to a visible parent stays hidden until it is shown.
    m_content->show();
    // The old content may have held the focus; taking it here keeps Escape reaching
    // keyPressEvent().
    setFocus(Qt::OtherFocusReason);
}

ModalOverlay *ModalOverlay::of(const QWidget *widget)
{
    for (QObject *o = const_cast<QWidget *>(widget); o; o = o->parent()) {
        if (auto *overlay = qobject_cast<ModalOverlay *>(o))
            return overlay;
    }
    return nullptr;
}

// The focus widget is recorded before any focus moves, so finish() can return to it; the QPointer
// turns null if that widget is deleted meanwhile.
ModalOverlay::ModalOverlay(QWidget *host, QWidget *content, Placement placement)
    : QWidget(host)
    , m_content(content)
    , m_placement(placement)
    , m_animation(new QVariantAnimation(this))
    , m_previousFocus(QApplication::focusWidget())
{
    setObjectName(placement == Placement::Dialog ? QStringLiteral("modalDialog")
                                                 : QStringLiteral("modalSheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Screen readers announce the layer as a dialog named by its content's
    // title (DialogCard and the sheets name themselves by their titles).
    AccessibleRole::set(this, QAccessible::Dialog);
    const QString title = content->accessibleName();
    setAccessibleName(!title.isEmpty() ? title
                                       : placement == Placement::Dialog ? QStringLiteral("对话框") : QStringLiteral("面板"));
    // The promise starts right away, so result() can be awaited while the overlay is open or after
    // it has closed.
    m_promise.start();
    m_future = m_promise.future();

    content->setParent(this);
    content->installEventFilter(this);
    setGeometry(host->rect());

    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        layoutContent();
        update();
    });
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // Progress is still 0, so a sheet is placed just below the bottom edge before it is first
    // shown.
    layoutContent();
    content->show();
    Clock::startAnimation(m_animation, kOpenMs);

    // Focus goes into the content: its own focus widget, or its first field.
    QWidget *first = content->focusWidget();
    // If no enabled descendant accepts Tab focus, `first` stays null and the overlay itself takes
    // the focus.
    if (!first) {
        for (QWidget *w : content->findChildren<QWidget *>()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
                first = w;
                break;
            }
        }
    }
    QAccessibleEvent start(this, QAccessible::DialogStart);
    AccessibleAnnounce::send(start);
    (first ? first : static_cast<QWidget *>(this))->setFocus(Qt::PopupFocusReason);
}

ModalOverlay::~ModalOverlay()
{
    // An overlay destroyed without finish(), for example along with its host, still resumes
    // whoever awaits the result. After finish() this does nothing.
    complete(QVariant());
}

void ModalOverlay::complete(const QVariant &result)
{
    if (m_completed)
        return;
    m_completed = true;
    m_promise.addResult(result);
    m_promise.finish();
}

void ModalOverlay::finish(const QVariant &result)
{
    if (m_finished)
        return;
    // Set before the result and the signal go out, so a finish() call made in response returns at
    // once.
    m_finished = true;
    complete(result);
    emit finished(result);
    QAccessibleEvent end(this, QAccessible::DialogEnd);
    AccessibleAnnounce::send(end);
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    // Clicks already reach the pages below while the closing animation runs.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A dialog goes at once; a sheet slides back down with the scrim fading.
    if (m_placement == Placement::Dialog)
        m_content->hide();
    m_animation->stop();
    // Closing starts from the current progress: an overlay only 0.4 open fades from 0.4 instead of
    // jumping to 1.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(0.0);
    m_animation->setEasingCurve(QEasingCurve::InCubic);
    // Connected only now, so the end of the opening animation deletes nothing. The content stays
    // alive until closing ends.
    connect(m_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    Clock::startAnimation(m_animation, kCloseMs);
}

QCoro::Task<QVariant> ModalOverlay::result()
{
    // The copy lives in the coroutine, so the wait does not depend on the overlay's m_future
    // staying alive.
    QFuture<QVariant> future = m_future;
    co_return co_await future;
}

void ModalOverlay::layoutContent()
{
    const QRect area = rect();
    // A 400 by 300 overlay gives a 352 by 252 box; from 528 by 368 up it stays 480 by 320.
    if (m_failed) {
        // The error view has no size of its own: a readable box.
        QRect r(0, 0, std::min(area.width() - 2 * kDialogMargin, 480),
                std::min(area.height() - 2 * kDialogMargin, 320));
        r.moveCenter(area.center());
        m_content->setGeometry(r);
        return;
    }
    if (m_placement == Placement::Dialog) {
        const int maxWidth = std::max(200, area.width() - 2 * kDialogMargin);
        // The width is settled first because wrapped text makes the height depend on it. An
        // overlay 500 wide allows up to 452.
        const int width = std::min(m_content->sizeHint().width(), maxWidth);
        const int height = std::min(m_content->hasHeightForWidth()
                                        ? m_content->heightForWidth(width)
                                        : m_content->sizeHint().height(),
                                    area.height() - 2 * kDialogMargin);
        QRect r(0, 0, width, height);
        r.moveCenter(area.center());
        // A small rise while it fades in.
        r.translate(0, int((1.0 - m_progress) * 12));
        m_content->setGeometry(r);
    } else {
        const int width = std::min(area.width(), kSheetMaxWidth);
        const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                          : m_content->sizeHint().height();
        // Capping at nine tenths leaves a strip of scrim above a tall sheet.
        const int height = std::min(wanted, int(area.height() * 0.9));
        const int x = (area.width() - width) / 2;
        // A 400 high sheet in an 800 high area has its top at 800 for progress 0, 600 for 0.5 and
        // 400 for 1.
        const int y = area.height() - int(height * m_progress);
        m_content->setGeometry(x, y, width, height);
    }
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor scrim = QColor::fromRgba(Theme::kScrim);
    // The theme colour's own alpha is the fully open value; at progress 0.5 half of it is used.
    scrim.setAlphaF(float(scrim.alphaF() * m_progress));
    p.fillRect(rect(), scrim);
}

void ModalOverlay::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    // Only clicks outside the content reach the overlay itself.
    event->accept();
    if (dismissible())
        dismiss();
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (dismissible())
            dismiss();
        return;
    }
    // Keys never reach the pages under a modal layer.
    event->accept();
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The content sits in no layout, so when its size hint may have changed it has to be placed
    // again by hand.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        layoutContent();
    return QWidget::eventFilter(watched, event);
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    // The Tab stops are collected anew on each call, so widgets shown, hidden or disabled since
    // then are taken into account.
    QList<QWidget *> chain;
    QWidget *w = m_content;
    // The focus chain is a ring through the whole window; the walk ends when it is back at
    // m_content, and isAncestorOf() drops widgets outside the content.
    do {
        if (w != m_content && m_content->isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
        w = w->nextInFocusChain();
    } while (w && w != m_content);
    if (chain.isEmpty())
        return true;
    qsizetype index = chain.indexOf(QApplication::focusWidget());
    // Adding the size keeps the modulo from going negative: with 3 stops, going back from 0 gives
    // (0 - 1 + 3) % 3 = 2. Focus outside the list goes to the first stop.
    index = index < 0 ? 0 : (index + (next ? 1 : -1) + chain.size()) % chain.size();
    chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
