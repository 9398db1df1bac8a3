#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

// A centred empty-list notice: the icon (32-point, brand blue) in a 64-point
// pale-blue circle, the title (16-point, bold), the message in grey 13-point
// type when given, and, when an action label is given, a brand-blue filled
// button with that label that runs the action (disabled without an action).
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString &icon, const QString &title, const QString &message = {},
               const QString &actionLabel = {}, std::function<void()> action = {},
               QWidget *parent = nullptr);

    // The action button, or null when there is no action label.
    QPushButton *actionButton() const { return m_button; }

private:
    QPushButton *m_button = nullptr;
};
