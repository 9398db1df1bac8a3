#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class ErrorBoundary;

// The stack of pages of a window: pages are pushed, popped and replaced by
// route name; only the top page is shown. Sheets and modal dialogs
// (ModalOverlay) open above the pages of the stack they are opened from.
// Every page is built inside an ErrorBoundary, so a page that fails to build
// or to draw shows the UI error screen while the rest keeps working.
class PageStack : public QWidget {
    Q_OBJECT
public:
    // Builds the page of a route name; never null for a known name.
    using RouteFactory = std::function<QWidget *(const QString &name)>;

    explicit PageStack(RouteFactory routes = {}, QWidget *parent = nullptr);
    ~PageStack() override;

    // The stack that holds `widget`: its nearest enclosing stack, else the
    // stack of its window, else null.
    static PageStack *of(const QWidget *widget);

    void setRouteFactory(RouteFactory routes) { m_routes = std::move(routes); }

    // Builds the page of `name` and shows it on top.
    void pushNamed(const QString &name);
    // Shows `page` on top (the stack owns it).
    void push(QWidget *page, const QString &name = {});
    // Shows `page` on top and waits until it has been popped or replaced.
    QCoro::Task<void> pushAndWait(QWidget *page, const QString &name = {});
    // Replaces the top page by the page of `name` (going back cannot return
    // to the replaced page).
    void replaceNamed(const QString &name);
    void replace(QWidget *page, const QString &name = {});
    // Removes every page and shows the page of `name` alone (nothing to go
    // back to).
    void resetTo(const QString &name);
    // Removes the top page, when there is one below it.
    bool pop();
    // Removes `page` wherever it is in the stack.
    void remove(QWidget *page);

    // Whether `widget` is on one of the stack's pages (not one being removed).
    bool holds(const QWidget *widget) const;
    bool canPop() const { return m_entries.size() > 1; }
    int depth() const { return int(m_entries.size()); }
    // The content of the top page (the UI error screen when it failed), or null.
    QWidget *currentPage() const;
    QString currentRoute() const;
    // The route names from bottom to top.
    QStringList routes() const;

signals:
    void currentChanged(QWidget *page, const QString &route);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Entry {
        QPointer<ErrorBoundary> boundary;
        QString route;
        std::shared_ptr<QPromise<void>> closed;
    };

    ErrorBoundary *wrap(std::function<QWidget *()> build);
    void pushEntry(Entry entry);
    void dispose(Entry &entry);
    void showTop();
    QWidget *build(const QString &name);

    RouteFactory m_routes;
    QList<Entry> m_entries;
};
