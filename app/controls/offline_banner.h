#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// The full-width warning strip that list screens show over cached data: a
// small cloud-off icon, the message (callers pass "离线模式 - 显示缓存数据")
// in 12-point type scaled by the window's font scale, and a "刷新" button
// that runs the retry action.
class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    OfflineBanner(std::function<void()> onRetry, const QString &message, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_text;
};
