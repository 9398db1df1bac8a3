/*
 * Shows a file dialog and suspends the coroutine until it finishes.
 */
#include "file_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

QCoro::Task<QString> chooseExistingFile(QString title, QString filter, QString startFolder)
{
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), title, startFolder, filter);
    dialog->setObjectName(QStringLiteral("chooseFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::ApplicationModal);
    // The wait is set up before the dialog opens, so its finish cannot be missed.
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    dialog->open();
    const int result = co_await std::move(finished);
    QString path;
    // The parent window may have deleted the dialog meanwhile; the QPointer is then null and the
    // path stays empty.
    if (dialog) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().constFirst();
        dialog->deleteLater();
    }
    co_return path;
}
