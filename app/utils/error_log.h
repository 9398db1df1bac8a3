#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

// A failure reported by the toolkit (a Qt warning or error message).
struct ToolkitFailure {
    QString typeName;  // the kind of failure, e.g. "QtWarningMsg"
    QString text;      // the failure's text form
    QString context;   // what the toolkit was doing ("file:line, function"), may be empty
    QString library;   // who reported it (the logging category, e.g. "qt.widgets")
    QString stack;     // stack lines, may be empty
};

// In-memory log of failures that nothing else handled, for diagnosis. Only
// the newest kMaxEntries entries are kept; nothing is written to disk.
//
// hook() installs the two failure hooks:
//  1. a Qt message handler: toolkit warnings, criticals and fatals that are
//     not known noise are logged with capture() and then printed as Qt would
//     print them; debug and info messages pass straight through;
//  2. the handler for exceptions that reach the event loop. The QApplication
//     is owned by the host, so it cannot be subclassed here; whoever
//     delivers events calls guardedNotify():
//        bool notify(QObject *o, QEvent *e) override {
//            return ErrorLog::guardedNotify([&] { return QApplication::notify(o, e); });
//        }
//     and code that runs detached work uses startDetached()
//     (services/fire_and_forget.h), which logs through reportUncaught().
//     Either way the exception becomes a "[platform] ..." entry and the
//     program keeps running.
class ErrorLog {
public:
    static constexpr int kMaxEntries = 1000;

    // Installs the hooks once per process; later calls do nothing.
    static void hook();
    static bool isHooked();

    // An error caught by code: "[<local time>] async: <error>\n<stack>".
    static void captureAsync(const QString &error, const QString &stackTrace = {});
    static void captureAsync(std::exception_ptr error, const QString &stackTrace = {});

    // An error that reached the top of the event loop uncaught:
    // "[platform] <error>\n<stack>".
    static void reportUncaught(const QString &error, const QString &stackTrace = {});
    static void reportUncaught(std::exception_ptr error, const QString &stackTrace = {});

    // Runs `deliver`; an exception escaping it is logged with reportUncaught()
    // and reported as handled (false is returned, the program goes on).
    static bool guardedNotify(const std::function<bool()> &deliver) noexcept;

    // Records a toolkit failure unless it is known noise.
    static void capture(const ToolkitFailure &failure);
    static bool isKnownNoise(const ToolkitFailure &failure);

    // Writes a line to the debug output as a warning without recording it
    // (for code that records the failure itself).
    static void printOnly(const QString &line);

    // The entries, oldest first.
    static QStringList logs();

    // The text form of a caught exception: its type and message.
    static QString describe(std::exception_ptr error);
    // The first 40 non-blank lines of a stack trace text, joined by "\n".
    static QString stackTop(const QString &stackTrace);

    // Tests only: empties the log (the hooks stay installed).
    static void clearForTesting();
};
