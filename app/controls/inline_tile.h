#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// A bordered, pressable row: a calendar icon, the title (14-point,
// semi-bold, scaled) over the grey caption "每年此日", and a drop-down
// arrow. Pressing it runs the action.
class InlineTile : public QWidget {
    Q_OBJECT
public:
    InlineTile(const QString &title, std::function<void()> action, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_title;
    std::function<void()> m_action;
    bool m_hover = false;
};
