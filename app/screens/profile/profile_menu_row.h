#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// One entry of the profile menu: an icon on a tinted square, the title, an
// optional grey subtitle and a chevron. A "danger" row is red on a faint red
// ground. It takes keyboard focus (Tab) and runs on Return or Space like
// any button; a disabled row is drawn faded and shows its tooltip.
class ProfileMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    ProfileMenuRow(const QString &icon, const QString &title, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    QString subtitle() const { return m_subtitle; }
    void setDanger(bool danger);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_icon;
    QString m_subtitle;
    bool m_danger = false;
    bool m_hovered = false;
};
