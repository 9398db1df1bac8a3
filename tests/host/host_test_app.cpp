// A stand-in for the app library, loaded by the real host in
// tst_host_start: it reports what the host gave it and closes the window.
//   default          reports and closes the window once it is shown
//   HOST_TEST_FAIL   the entry reports a failed start
//   HOST_TEST_NO_ENTRY  no entry point at all
//   HOST_TEST_THROW  an event handler throws first; the exported exception
//                    handler reports it, and the program goes on

#include "platform/plugin_registry.h"

#include <QEvent>
#include <QMainWindow>
#include <QTextStream>
#include <QTimer>

#include <exception>
#include <stdexcept>

#ifndef HOST_TEST_NO_ENTRY

namespace {
class ReportWhenShown : public QObject {
public:
    explicit ReportWhenShown(QMainWindow *window)
        : QObject(window)
        , m_window(window)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !m_done) {
            m_done = true;
#ifdef HOST_TEST_THROW
            QTimer::singleShot(0, m_window, [] { throw std::runtime_error("boom in a handler"); });
#endif
            QTimer::singleShot(0, m_window, [w = m_window] {
                const QSize content = w->centralWidget()->size();
                QTextStream(stdout) << "content " << content.width() << 'x' << content.height() << Qt::endl;
                w->close();
            });
        }
        return false;
    }

private:
    QMainWindow *m_window;
    bool m_done = false;
};
} // namespace

extern "C" Q_DECL_EXPORT int tallymere_app_main(PluginRegistry *registry, QMainWindow *window)
{
#ifdef HOST_TEST_FAIL
    return 3;
#endif
    QTextStream(stdout) << "plugins " << registry->names().join(QLatin1Char(',')) << Qt::endl;
    window->setCentralWidget(new QWidget(window));
    window->installEventFilter(new ReportWhenShown(window));
    return 0;
}

#ifdef HOST_TEST_THROW
extern "C" Q_DECL_EXPORT bool tallymere_app_event_exception(QObject *, const std::exception_ptr *error)
{
    try {
        std::rethrow_exception(*error);
    } catch (const std::exception &e) {
        QTextStream(stdout) << "caught " << e.what() << Qt::endl;
    }
    return true;
}
#endif

#endif
