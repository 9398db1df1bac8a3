#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class ClockTimer;
class QVariantAnimation;

// Flags of showAppToast: `success` wins when both are set.
struct AppToastOptions {
    bool error = false;
    bool success = false;
};

// Shows a floating message bar near the bottom of `context`'s window for
// 2 seconds: a white check-circle on green for successes, a white
// exclamation-circle on red for failures, otherwise an "i" on the dark bar.
// A new message replaces the one shown.
//   showAppToast(this, QStringLiteral("已保存"), {.success = true});
void showAppToast(QWidget *context, const QString &message, AppToastOptions options = {});

// One floating message.
struct AppToastMessage {
    QString text;
    QString icon;           // Material icon name
    QColor background;
    int durationMs = 2000;
};

// The floating message bar of one window, created on first use. A message
// shown with showMessage() replaces the one on screen at once; messages enqueued
// with enqueue() wait for the ones before them (and are kept when showMessage()
// interrupts them). Screen readers hear each message as it shows (a
// notification named by the message).
class AppToastHost : public QWidget {
    Q_OBJECT
public:
    // The host of `context`'s window (created on first use).
    static AppToastHost *of(QWidget *context);

    static AppToastMessage messageFor(const QString &text, AppToastOptions options);

    void showMessage(const AppToastMessage &message);
    void enqueue(const AppToastMessage &message);
    // Takes the message on screen away (the next queued one follows).
    void dismissCurrent() { hideCurrent(); }

    // The message on screen (empty text when none) and the ones waiting.
    AppToastMessage current() const { return m_current; }
    bool isShowing() const { return m_showing; }
    int pendingCount() const { return int(m_queue.size()); }

    QSize sizeHint() const override;

signals:
    void messageShown(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppToastHost(QWidget *window);
    void start(const AppToastMessage &message);
    void hideCurrent();
    void next();
    void place();
    QRect textRect(const QRect &bar) const;

    AppToastMessage m_current;
    QList<AppToastMessage> m_queue;
    bool m_showing = false;
    ClockTimer *m_timer;
    QVariantAnimation *m_fade;
    double m_opacity = 0.0;
};
