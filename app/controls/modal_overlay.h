#pragma once

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <functional>

class QVariantAnimation;

// A modal layer over the pages of a window: a dimmed scrim with one content
// widget, either centred (a dialog) or rising from the bottom edge (a
// sheet). While it is open, clicks on the pages under it are blocked and
// Tab cycles inside it. It closes with a result: finish(result) from the
// content, or an empty result when dismissed (Escape, a click on the scrim).
//
//   auto *overlay = ModalOverlay::open(this, content, ModalOverlay::Placement::Sheet);
//   const QVariant result = co_await overlay->result();
//
// The content is held as a page is: when building it (the builder form of
// open()) or one of its events throws, the overlay shows the same error view
// as a failed page (UiErrorScreen) in its place, and Escape or a click
// beside it always closes it, with an empty result.
//
//   ModalOverlay *overlay = ModalOverlay::open(this, [&] { return new AddRelationDialog(...); },
//                                              ModalOverlay::Placement::Dialog);
//   if (auto *dialog = qobject_cast<AddRelationDialog *>(overlay->content())) ...
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Placement { Dialog, Sheet };

    // Opens `content` over the pages of the stack that holds `context` (or
    // over `context`'s whole window when it is in no stack).
    static ModalOverlay *open(QWidget *context, QWidget *content, Placement placement);
    // The same with the content built by `build`; a throw opens the error view.
    static ModalOverlay *open(QWidget *context, const std::function<QWidget *()> &build, Placement placement);
    // The overlay that holds `widget`, or null.
    static ModalOverlay *of(const QWidget *widget);

    ~ModalOverlay() override;

    // Closes the overlay with `result` (only the first call counts).
    void finish(const QVariant &result = {});
    // Closes with an empty result (Escape, scrim click, a "cancel" action).
    void dismiss() { finish(QVariant()); }
    // The result, available once the overlay has closed; it always completes
    // (with an empty result when the overlay is destroyed unfinished).
    QCoro::Task<QVariant> result();
    bool isFinished() const { return m_finished; }

    // The content given or built, or the error view once it failed.
    QWidget *content() const { return m_content; }
    // Building the content or one of its events threw.
    bool failed() const { return m_failed; }
    // Replaces the content with the error view for `error` (for the
    // event-delivery hook, ErrorBoundary::handleEventException).
    void showError(std::exception_ptr error);
    Placement placement() const { return m_placement; }
    // Whether Escape and a click on the scrim dismiss it (default true).
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }

signals:
    void finished(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ModalOverlay(QWidget *host, QWidget *content, Placement placement);
    void layoutContent();
    void complete(const QVariant &result);
    bool dismissible() const { return m_dismissible || m_failed; }

    QWidget *m_content;
    Placement m_placement;
    QVariantAnimation *m_animation;
    double m_progress = 0.0; // 0 closed, 1 open
    bool m_finished = false;
    bool m_completed = false;
    bool m_dismissible = true;
    bool m_failed = false;
    QPromise<QVariant> m_promise;
    QFuture<QVariant> m_future;
    QPointer<QWidget> m_previousFocus;
};
