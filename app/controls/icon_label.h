#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One Material icon drawn in a fixed square (for rows of icon + text).
class IconLabel : public QWidget {
    Q_OBJECT
public:
    IconLabel(const QString &icon, const QColor &color, int size, QWidget *parent = nullptr);

    void setIcon(const QString &icon);
    void setColor(const QColor &color);
    QString icon() const { return m_icon; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_color;
    int m_size;
};
