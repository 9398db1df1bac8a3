#pragma once

#include "controls/update_view_logic.h"

#include <QFrame>

class BusyIndicator;
class IconLabel;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The card of the update dialogs: a title row (icon, text, optional close
// button), the version lines, the release notes as plain text in a bounded
// scroll area, an optional progress bar and status line, and the buttons.
class UpdateCard : public QFrame {
    Q_OBJECT
public:
    UpdateCard(const UpdateInfo &info, const QString &runningVersion, QWidget *parent = nullptr);

    void setTitle(const QString &icon, QRgb color, const QString &text);
    void setClose(bool visible, bool enabled);
    // A red line under the notes (the notice dialog's missing address).
    void setWarning(const QString &text);
    // The progress bar (value none: moving without a value) and status line.
    void setProgress(bool visible, std::optional<double> value, const QString &status, QRgb color);
    void setButtons(const QList<UpdateViewLogic::Button> &buttons);
    // Title, close button, progress, status and buttons of the download
    // dialog's view.
    void apply(const UpdateViewLogic::DownloadView &view);

    QSize sizeHint() const override;

signals:
    void actionTriggered(UpdateViewLogic::Action action);
    void closeClicked();

private:
    IconLabel *m_icon;
    QLabel *m_title;
    QToolButton *m_close;
    QLabel *m_warning;
    QProgressBar *m_bar;
    QLabel *m_status;
    QHBoxLayout *m_buttons;
};
