#pragma once

#include <QPushButton>

#include <functional>

class BusyIndicator;

// A full-width brand-blue filled button. While busy it shows a small white
// busy indicator in place of its label and cannot be pressed.
class AsyncSubmitButton : public QPushButton {
    Q_OBJECT
public:
    AsyncSubmitButton(const QString &label, std::function<void()> action = {},
                      QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_label;
    bool m_busy = false;
    std::function<void()> m_action;
    BusyIndicator *m_spinner;
};
