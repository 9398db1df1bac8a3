/*
 * Holds one content widget in a margin-free layout and swaps it for an error screen when something
 * throws. A failure while building is caught in the constructor; one during an event comes in
 * through handleEventException(), which walks up the parent chain to find who should show it. Both
 * paths end in setContent(), the only place that changes the content here.
 */
#include "controls/error_boundary.h"

#include "controls/modal_overlay.h"
#include "controls/ui_error_screen.h"
#include "utils/error_log.h"

#include <QTimer>
#include <QVBoxLayout>

ErrorBoundary::ErrorBoundary(const Builder &build, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("errorBoundary"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget *built = nullptr;
    try {
        built = build();
    } catch (...) {
        const auto error = std::current_exception();
        ErrorLog::captureAsync(error);
        m_failed = true;
        built = new UiErrorScreen(UiErrorScreen::describe(error));
    }
    // A builder that returns null gets an empty widget instead, since setContent() dereferences
    // its argument.
    if (!built)
        built = new QWidget;
    setContent(built);
}

void ErrorBoundary::setContent(QWidget *content)
{
    if (m_content) {
        m_content->hide();
        layout()->removeWidget(m_content);
        // Deletion is deferred, because code of the old content may still be on the call stack.
        m_content->deleteLater();
    }
    m_content = content;
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
}

void ErrorBoundary::showError(std::exception_ptr error)
{
    m_failed = true;
    setContent(new UiErrorScreen(UiErrorScreen::describe(error)));
}

ErrorBoundary *ErrorBoundary::of(const QObject *widget)
{
    for (QObject *o = const_cast<QObject *>(widget); o; o = o->parent()) {
        if (auto *boundary = qobject_cast<ErrorBoundary *>(o))
            return boundary;
    }
    return nullptr;
}

// Logs first, so the error is recorded even when no holder is found and the result is false. The
// whole parent chain is searched for an overlay before any boundary is considered, so an overlay
// wins even over a boundary nested inside it. True is returned for either.
bool ErrorBoundary::handleEventException(QObject *receiver, std::exception_ptr error)
{
    ErrorLog::reportUncaught(error);
    // A dialog or sheet is held by its overlay, which shows the error view
    // in its place; the page under it goes on.
    for (QObject *o = receiver; o; o = o->parent()) {
        if (auto *overlay = qobject_cast<ModalOverlay *>(o)) {
            if (overlay->content())
                overlay->content()->hide();
            QPointer<ModalOverlay> guard(overlay);
            // The zero timer runs the swap from the event loop, after the failed handler has been
            // left; if the overlay is gone by then, nothing happens.
            QTimer::singleShot(0, overlay, [guard, error] {
                if (guard)
                    guard->showError(error);
            });
            return true;
        }
    }
    ErrorBoundary *boundary = ErrorBoundary::of(receiver);
    if (!boundary)
        return false;
    // Stop the failing part from drawing again, and swap it out once the
    // event that failed has been left.
    if (boundary->m_content)
        boundary->m_content->hide();
    QPointer<ErrorBoundary> guard(boundary);
    QTimer::singleShot(0, boundary, [guard, error] {
        if (guard)
            guard->showError(error);
    });
    return true;
}
