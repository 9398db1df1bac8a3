#pragma once

#include <QComboBox>

// A combo box in the program's field look: the filled rounded field of the
// theme with a grey drop-down arrow drawn at its end (the theme styles the
// field but not its drop-down part).
class DropDownBox : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
