/*
 * Manages pages as a list of entries, bottom to top, each with its boundary, route and an optional
 * promise for a waiting caller. Operations first change the list, retire removed entries through
 * dispose(), and end in showTop(), which shows the last entry, hides the others and emits
 * currentChanged. There is no layout, so page sizes are set by hand in wrap(), showTop() and
 * resizeEvent().
 */
#include "controls/page_stack.h"

#include "controls/error_boundary.h"
#include "controls/modal_overlay.h"

#include <QKeyEvent>
#include <QCoroFuture>

#include <stdexcept>

PageStack::PageStack(RouteFactory routes, QWidget *parent)
    : QWidget(parent)
    , m_routes(std::move(routes))
{
    setObjectName(QStringLiteral("pageStack"));
}

PageStack::~PageStack()
{
    // Callers still waiting in pushAndWait() are released; the boundaries are children and go with
    // the widget.
    for (Entry &entry : m_entries) {
        if (entry.closed) {
            entry.closed->finish();
            entry.closed.reset();
        }
    }
}

PageStack *PageStack::of(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    // The walk starts at `widget` itself, so a stack passed in gives itself.
    for (QObject *o = const_cast<QWidget *>(widget); o; o = o->parent()) {
        if (auto *stack = qobject_cast<PageStack *>(o))
            return stack;
    }
    return widget->window()->findChild<PageStack *>();
}

QWidget *PageStack::build(const QString &name)
{
    // Runs from the function handed to the boundary in wrap(), so both exceptions are thrown while
    // the boundary builds its page.
    if (!m_routes)
        throw std::runtime_error("PageStack: no route factory for " + name.toStdString());
    QWidget *page = m_routes(name);
    if (!page)
        throw std::runtime_error("PageStack: unknown route " + name.toStdString());
    return page;
}

ErrorBoundary *PageStack::wrap(std::function<QWidget *()> build)
{
    auto *boundary = new ErrorBoundary(build, this);
    boundary->setGeometry(rect());
    return boundary;
}

void PageStack::pushNamed(const QString &name)
{
    pushEntry({wrap([this, name] { return build(name); }), name, nullptr});
}

void PageStack::push(QWidget *page, const QString &name)
{
    pushEntry({wrap([page] { return page; }), name, nullptr});
}

QCoro::Task<void> PageStack::pushAndWait(QWidget *page, const QString &name)
{
    // Shared between this coroutine and the entry. dispose() or the destructor finishes it, which
    // lets the wait below end.
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    QFuture<void> done = closed->future();
    pushEntry({wrap([page] { return page; }), name, closed});
    co_await done;
}

void PageStack::replaceNamed(const QString &name)
{
    // The new page is wrapped while the old one is still on the stack. Taking the old entry out
    // does not call showTop(), so currentChanged comes once. From home, a, replacing with b gives
    // home, b, and pop() then returns to home.
    ErrorBoundary *boundary = wrap([this, name] { return build(name); });
    if (!m_entries.isEmpty()) {
        Entry old = m_entries.takeLast();
        dispose(old);
    }
    pushEntry({boundary, name, nullptr});
}

void PageStack::replace(QWidget *page, const QString &name)
{
    ErrorBoundary *boundary = wrap([page] { return page; });
    if (!m_entries.isEmpty()) {
        Entry old = m_entries.takeLast();
        dispose(old);
    }
    pushEntry({boundary, name, nullptr});
}

void PageStack::resetTo(const QString &name)
{
    ErrorBoundary *boundary = wrap([this, name] { return build(name); });
    // Every waiting caller of a removed page is released here, from the top page down.
    while (!m_entries.isEmpty()) {
        Entry old = m_entries.takeLast();
        dispose(old);
    }
    pushEntry({boundary, name, nullptr});
}

bool PageStack::pop()
{
    // The last page stays: at depth 1 nothing changes and the result is false.
    if (!canPop())
        return false;
    Entry old = m_entries.takeLast();
    dispose(old);
    showTop();
    return true;
}

void PageStack::remove(QWidget *page)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        ErrorBoundary *boundary = m_entries[i].boundary;
        // Accepts either the boundary or the page inside it. Unlike pop(), this can remove the
        // only page; currentChanged then carries null and an empty route.
        if (boundary && (boundary == page || boundary->content() == page)) {
            Entry old = m_entries.takeAt(i);
            dispose(old);
            showTop();
            return;
        }
    }
}

void PageStack::pushEntry(Entry entry)
{
    m_entries.append(std::move(entry));
    showTop();
}

void PageStack::dispose(Entry &entry)
{
    if (entry.boundary) {
        entry.boundary->hide();
        // Deferred, because the removal may have been started by a handler of this very page. The
        // entry has already left the list, so holds() is false for the page while it still exists.
        entry.boundary->deleteLater();
    }
    if (entry.closed) {
        entry.closed->finish();
        entry.closed.reset();
    }
}

void PageStack::showTop()
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        ErrorBoundary *boundary = m_entries[i].boundary;
        if (!boundary)
            continue;
        // Only the last entry counts as top; an entry whose boundary is gone is skipped, not
        // replaced by the one below.
        const bool top = i == m_entries.size() - 1;
        if (top) {
            boundary->setGeometry(rect());
            boundary->show();
            boundary->raise();
        } else {
            boundary->hide();
        }
    }
    // Sheets and dialogs stay above the pages.
    for (ModalOverlay *overlay : findChildren<ModalOverlay *>(Qt::FindDirectChildrenOnly))
        overlay->raise();
    emit currentChanged(currentPage(), currentRoute());
}

bool PageStack::holds(const QWidget *widget) const
{
    for (const Entry &entry : m_entries) {
        // isAncestorOf() is false for the widget itself, hence the separate comparison with the
        // boundary.
        if (entry.boundary && (entry.boundary == widget || entry.boundary->isAncestorOf(widget)))
            return true;
    }
    return false;
}

QWidget *PageStack::currentPage() const
{
    if (m_entries.isEmpty() || !m_entries.last().boundary)
        return nullptr;
    return m_entries.last().boundary->content();
}

QString PageStack::currentRoute() const
{
    return m_entries.isEmpty() ? QString() : m_entries.last().route;
}

QStringList PageStack::routes() const
{
    QStringList names;
    for (const Entry &entry : m_entries)
        names << entry.route;
    return names;
}

void PageStack::resizeEvent(QResizeEvent *)
{
    // Hidden pages are resized too, so they already fit when they come back to the top.
    for (const Entry &entry : m_entries) {
        if (entry.boundary)
            entry.boundary->setGeometry(rect());
    }
    for (ModalOverlay *overlay : findChildren<ModalOverlay *>(Qt::FindDirectChildrenOnly))
        overlay->setGeometry(rect());
}

void PageStack::keyPressEvent(QKeyEvent *event)
{
    // Escape on a page that is not the first goes back, as a desktop "back".
    if (event->key() == Qt::Key_Escape && canPop()) {
        pop();
        return;
    }
    // On the first page Escape also ends up here, and the base class passes it on to the parent.
    QWidget::keyPressEvent(event);
}
