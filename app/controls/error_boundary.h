#pragma once

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

// Holds one part of a screen (a page, a tab's screen) and puts the UI error
// screen in its place when that part fails: when building it throws, or when
// an event it receives (painting, layout, input) throws out of its handler.
// The rest of the program keeps working.
class ErrorBoundary : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *()>;

    // Builds the content with `build`; a throw shows the error screen.
    explicit ErrorBoundary(const Builder &build, QWidget *parent = nullptr);

    // The content shown: the built widget or the error screen.
    QWidget *content() const { return m_content; }
    bool failed() const { return m_failed; }

    // Replaces the content with the error screen for `error`.
    void showError(std::exception_ptr error);

    // The boundary that holds `widget`, or null.
    static ErrorBoundary *of(const QObject *widget);
    // For the event-delivery hook: an exception escaped while `receiver`
    // handled an event. Logs it (ErrorLog, "[platform] ...") and, when the
    // receiver is inside a boundary, replaces that boundary's content after
    // the current event. Returns true when a boundary took it.
    static bool handleEventException(QObject *receiver, std::exception_ptr error);

private:
    void setContent(QWidget *content);

    QPointer<QWidget> m_content;
    bool m_failed = false;
};
