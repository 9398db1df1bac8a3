#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A coloured 8-point dot followed by the label, a blank and the count, in
// dark grey 12-point type scaled by the window's font scale.
class StatChip : public QWidget {
    Q_OBJECT
public:
    StatChip(const QString &label, int count, const QColor &color, QWidget *parent = nullptr);

    QString text() const;
    int count() const { return m_count; }
    void setCount(int count);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont scaledFont() const;

    QString m_label;
    int m_count;
    QColor m_color;
};
