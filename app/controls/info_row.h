#pragma once

#include <QString>
#include <QWidget>

// A 15-point grey icon followed by the text (13-point, line height 1.35),
// wrapping as needed.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(const QString &icon, const QString &text, QWidget *parent = nullptr);
};
