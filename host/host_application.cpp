/*
 * Delivers events inside a catch-all, offering an escaped exception to the installed handler and
 * logging it when there is none or it declines.
 */
#include "host_application.h"

#include <QtGlobal>

HostApplication::HostApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool HostApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!m_handler || !m_handler(receiver, &error)) {
            // Thrown again because catch (...) gives no access to the exception's text.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                qWarning("Tallymere: an event handler failed: %s", e.what());
            } catch (...) {
                qWarning("Tallymere: an event handler failed");
            }
        }
        return false;
    }
}
