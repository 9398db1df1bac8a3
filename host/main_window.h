#pragma once

#include <QMainWindow>

// The one window of the program. Its content area is 1024 x 768.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 1024;
    static constexpr int kContentHeight = 768;

    explicit MainWindow(QWidget *parent = nullptr);
};
