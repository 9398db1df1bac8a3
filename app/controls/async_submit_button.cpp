/*
 * Runs a stored callback when pressed, and while busy swaps the label for a centred spinner and
 * takes no further presses.
 */
#include "controls/async_submit_button.h"

#include "config/theme.h"
#include "controls/busy_indicator.h"

AsyncSubmitButton::AsyncSubmitButton(const QString &label, std::function<void()> action,
                                     QWidget *parent)
    : QPushButton(label, parent)
    , m_label(label)
    , m_action(std::move(action))
    , m_spinner(new BusyIndicator(20, Qt::white, this))
{
    setObjectName(QStringLiteral("asyncSubmitButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(48);
    setCursor(Qt::PointingHandCursor);
    Theme::setVariant(this, "primary");
    m_spinner->hide();
    connect(this, &QPushButton::clicked, this, [this] {
        // Blocking mouse events does not stop click() or the keyboard, so the flag is checked here
        // too. The action is read at click time, so a later setAction() takes effect.
        if (!m_busy && m_action)
            m_action();
    });
}

void AsyncSubmitButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    setText(busy ? QString() : m_label);
    setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    setFocusPolicy(busy ? Qt::NoFocus : Qt::StrongFocus);
    m_spinner->setVisible(busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void AsyncSubmitButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // No layout holds the spinner. In a 200 by 48 button the 20-point spinner goes to (90, 14).
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}
