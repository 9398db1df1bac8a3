#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// The full-width warning strip that list screens show over cached data: a
// small cloud-off icon, the message (callers pass "离线模式 - 显示缓存数据")
// in 12-point type scaled by the window's font scale, and a "刷新" button
// that runs the retry action. Screen readers see a status bar named by the
// message.
//
// While it is shown, the first request of the program that the service
// answers with a 2xx status runs the retry action by itself, so a screen
// that reloads on retry drops the banner once the service is back. One
// automatic retry per showing: a retry that leaves the banner up does not
// start another.
class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    OfflineBanner(std::function<void()> onRetry, const QString &message, QWidget *parent = nullptr);

    // Hiding it makes the next showing retry by itself again.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Spoken as a status message whenever the strip appears.
    void showEvent(QShowEvent *event) override;

private:
    void serviceAnswered(int status);

    QLabel *m_text;
    std::function<void()> m_onRetry;
    bool m_retriedByItself = false;
};
