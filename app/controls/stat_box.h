#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A small tile tinted with `color` at 6 % opacity: the label (12-point) above
// the value (18-point, bold), both in the colour. In a row, tiles share the
// width equally.
class StatBox : public QWidget {
    Q_OBJECT
public:
    StatBox(const QString &label, const QString &value, const QColor &color,
            QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
