#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class IconLabel;
class QLabel;
class QPushButton;
class SyncScheduler;

// The slim line at the foot of the main screen that says how the local
// copy stands with the service: a run going ("正在同步…"), how many changes
// wait to be sent ("N 项更改待同步", or "已同步"), whether the service
// answers, why the last run failed, and when the last synchronisation
// reached it; with the "立即同步" button, disabled while a run is going.
// Follows the scheduler's signals.
class SyncStatusStrip : public QWidget {
    Q_OBJECT
public:
    explicit SyncStatusStrip(SyncScheduler &scheduler, QWidget *parent = nullptr);

    // The text for a state (`now` decides whether the last run was today).
    static QString describe(int pending, bool reachable, const std::optional<QDateTime> &lastSync,
                            const QDateTime &now, bool syncing = false, const QString &failure = {});
    QString text() const;
    QPushButton *syncNowButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    SyncScheduler &m_scheduler;
    IconLabel *m_icon;
    QLabel *m_text;
    QPushButton *m_button;
};
