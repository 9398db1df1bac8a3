#pragma once

#include <QCoroTask>
#include <QString>

// Asks the user for one existing file with the toolkit's file dialog, without
// blocking the event loop. Gives the chosen path, or an empty text when the
// user cancels. The dialog is a child of the active window, so it is found
// and closed with it.
QCoro::Task<QString> chooseExistingFile(QString title, QString filter, QString startFolder);
