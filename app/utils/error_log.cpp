/*
 * Collects failures as text entries in one mutex-guarded queue in memory. Qt messages arrive
 * through messageHandler, which wraps warnings and worse in a ToolkitFailure for capture;
 * exceptions arrive through guardedNotify or direct calls and become text in describe. These
 * routes end in append, which drops the oldest entries beyond the limit. A per-thread flag keeps
 * messages raised during recording out of the log.
 */
#include "utils/error_log.h"

#include "utils/clock.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <typeinfo>

#include <cxxabi.h>

namespace {

struct LogState {
    QMutex mutex;
    std::deque<QString> entries;
    bool hooked = false;
    QtMessageHandler previous = nullptr;
};

LogState &state()
{
    static LogState s;
    return s;
}

// A message printed while the handler itself runs must not re-enter it.
thread_local bool tInsideHandler = false;

// Takes the mutex itself, so a caller must not hold it: QMutex is not recursive. With the limit at
// 1000, the 1001st entry pushes out the first.
void append(QString entry)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.entries.push_back(std::move(entry));
    while (s.entries.size() > std::size_t(ErrorLog::kMaxEntries))
        s.entries.pop_front();
}

QString nowStamp()
{
    return Clock::nowLocalIso();
}

QString demangle(const char *name)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence the free below. On failure the raw
    // name is used, and free accepts the null pointer.
    char *out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString text = QString::fromUtf8(status == 0 && out ? out : name);
    std::free(out);
    return text;
}

const char *typeNameOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "QtDebugMsg";
    case QtInfoMsg: return "QtInfoMsg";
    case QtWarningMsg: return "QtWarningMsg";
    case QtCriticalMsg: return "QtCriticalMsg";
    case QtFatalMsg: return "QtFatalMsg";
    }
    return "QtMsg";
}

void printAsQtWould(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Hands over to the handler that was active before hook(), so it keeps getting messages. With
    // none stored, the line goes to stderr in Qt's message pattern.
    QtMessageHandler previous = state().previous;
    if (previous) {
        previous(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Messages raised while recording, and those from printOnly, take this way too, so they are
    // printed but not logged.
    if (type == QtDebugMsg || type == QtInfoMsg || tInsideHandler) {
        printAsQtWould(type, context, message);
        return;
    }
    tInsideHandler = true;
    ToolkitFailure failure;
    failure.typeName = QString::fromLatin1(typeNameOf(type));
    failure.text = message;
    // Qt leaves file, line and function unset in release builds unless QT_MESSAGELOGCONTEXT is
    // defined; capture then writes "(no context)".
    if (context.file) {
        failure.context = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
        if (context.function)
            failure.context += QStringLiteral(", ") + QString::fromUtf8(context.function);
    }
    failure.library = QString::fromUtf8(context.category ? context.category : "default");
    const bool noise = ErrorLog::isKnownNoise(failure);
    if (!noise)
        ErrorLog::capture(failure);
    tInsideHandler = false;
    if (!noise)
        printAsQtWould(type, context, message);
}

} // namespace

void ErrorLog::hook()
{
    LogState &s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (s.hooked)
            return;
        // Set under the lock, so of two concurrent callers only one installs the handler. A second
        // install would make messageHandler its own predecessor, and printing would recurse
        // without end.
        s.hooked = true;
    }
    s.previous = qInstallMessageHandler(messageHandler);
}

bool ErrorLog::isHooked()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.hooked;
}

QString ErrorLog::stackTop(const QString &stackTrace)
{
    QStringList kept;
    const QStringList lines = stackTrace.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        kept.append(line);
        if (kept.size() == 40)
            break;
    }
    return kept.join(QLatin1Char('\n'));
}

QString ErrorLog::describe(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("(no error)");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // typeid on the reference gives the thrown object's own type: std::runtime_error("disk
        // full") becomes "std::runtime_error: disk full".
        return demangle(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        // Reached by thrown objects not derived from std::exception: throw 42 gives "int". The
        // type is null for exceptions foreign to the C++ runtime.
        const std::type_info *type = abi::__cxa_current_exception_type();
        return type ? demangle(type->name()) : QStringLiteral("unknown exception");
    }
}

void ErrorLog::captureAsync(const QString &error, const QString &stackTrace)
{
    append(QLatin1Char('[') + nowStamp() + QStringLiteral("] async: ") + error + QLatin1Char('\n')
           + stackTop(stackTrace));
}

void ErrorLog::captureAsync(std::exception_ptr error, const QString &stackTrace)
{
    captureAsync(describe(error), stackTrace);
}

void ErrorLog::reportUncaught(const QString &error, const QString &stackTrace)
{
    // Unlike captureAsync, this keeps the whole stack text and adds no time.
    append(QStringLiteral("[platform] ") + error + QLatin1Char('\n') + stackTrace);
}

void ErrorLog::reportUncaught(std::exception_ptr error, const QString &stackTrace)
{
    reportUncaught(describe(error), stackTrace);
}

bool ErrorLog::guardedNotify(const std::function<bool()> &deliver) noexcept
{
    try {
        return deliver();
    } catch (...) {
        // Building the entry allocates and can itself throw; an exception leaving this noexcept
        // function would end the program through std::terminate.
        try {
            reportUncaught(std::current_exception());
        } catch (...) {
        }
        return false;
    }
}

bool ErrorLog::isKnownNoise(const ToolkitFailure &failure)
{
    // Harmless messages the toolkit prints in normal operation: layout
    // queries before the first layout pass, and window-system features the
    // headless and Wayland platforms do not have.
    static const char *const kNoise[] = {
        "RenderBox was not laid out",
        "This plugin does not support propagateSizeHints()",
        "This plugin does not support raise()",
        "This plugin does not support grabbing the keyboard",
        "This plugin does not support setParent!",
    };
    for (const char *text : kNoise) {
        if (failure.text.contains(QLatin1String(text)))
            return true;
    }
    return false;
}

void ErrorLog::capture(const ToolkitFailure &failure)
{
    // messageHandler has already made this test; here it serves direct callers.
    if (isKnownNoise(failure))
        return;
    QString entry;
    entry += QLatin1Char('[') + nowStamp() + QStringLiteral("] ") + failure.typeName + QStringLiteral(": ")
             + failure.text + QLatin1Char('\n');
    entry += QStringLiteral("--- context ---\n");
    entry += (failure.context.isEmpty() ? QStringLiteral("(no context)") : failure.context) + QLatin1Char('\n');
    entry += QStringLiteral("--- library ---\n");
    entry += failure.library + QLatin1Char('\n');
    entry += QStringLiteral("--- stack (top 40) ---\n");
    entry += stackTop(failure.stack) + QLatin1Char('\n');
    append(std::move(entry));
}

void ErrorLog::printOnly(const QString &line)
{
    // The flag makes messageHandler print the line without logging it. The former value is
    // restored, rather than false, so a call made while recording does not end that protection
    // early.
    const bool wasInside = tInsideHandler;
    tInsideHandler = true;
    qWarning().noquote() << line;
    tInsideHandler = wasInside;
}

QStringList ErrorLog::logs()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    return QStringList(s.entries.begin(), s.entries.end());
}

void ErrorLog::clearForTesting()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.entries.clear();
}
