#pragma once

#include <QObject>

class QTimer;

// The seconds before another SMS code may be asked for: start() sets them
// (60 unless told) and a one-second timer lowers them to 0, where it stops.
// A running countdown is cancelled by the next start() or stop(). The
// countdown belongs to its owner (a screen), not to the dialog that shows
// it, so a dialog opened again shows the remaining seconds.
class SmsCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int kSeconds = 60;

    explicit SmsCountdown(QObject *parent = nullptr);

    int seconds() const { return m_seconds; }
    bool isRunning() const { return m_seconds > 0; }
    void start(int seconds = kSeconds);
    void stop();
    // One second passes (the timer's tick; tests call it directly).
    void tick();

signals:
    void changed(int seconds);

private:
    QTimer *m_timer;
    int m_seconds = 0;
};
