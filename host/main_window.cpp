/*
 * Sets the main window's object name, title and initial size.
 */
#include "main_window.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tallymere"));
    resize(kContentWidth, kContentHeight);
}
