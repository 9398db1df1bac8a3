#pragma once

#include <QApplication>

#include <exception>

// The application object of the host. An exception that escapes an event
// handler would otherwise end the process; here it is handed to the app
// library's handler (which logs it and swaps the failing part of the screen
// for the error screen) and the event counts as not handled.
class HostApplication : public QApplication {
public:
    // The app library's handler: true when it took care of the failure.
    using EventExceptionHandler = bool (*)(QObject *receiver, const std::exception_ptr *error);

    HostApplication(int &argc, char **argv);

    void setEventExceptionHandler(EventExceptionHandler handler) { m_handler = handler; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    EventExceptionHandler m_handler = nullptr;
};
