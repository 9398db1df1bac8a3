/*
 * Presents a painted row of tabs to assistive technology as a list with one child element per tab.
 * The factory builds a list interface for a widget that is also an AccessibleTabSource; that
 * interface creates tab elements on demand and keeps their registered ids. Both ask the source for
 * counts, text, geometry and state at each call, so they hold no copy that could go stale. The
 * announce functions only send events that name a tab by its child index, so a control should
 * update its own state before calling them.
 */
#include "controls/accessible_tab_list.h"

#include "controls/accessible_announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

AccessibleTabSource *sourceOf(QObject *object)
{
    // AccessibleTabSource is no QObject, so this is a cross-cast from the QObject side of the
    // widget to its other base. It gives null when the object does not derive from it.
    return dynamic_cast<AccessibleTabSource *>(object);
}

// One tab: an element without an object of its own, kept by the bar's
// interface under a registered id.
class TabInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabInterface(QWidget *bar, int index) : m_bar(bar), m_index(index) {}

    bool isValid() const override
    {
        // An element can outlive its widget or its place in the row: the one with index 3 turns
        // invalid once tabCount() falls to 3. The QPointer covers a destroyed widget.
        return m_bar && sourceOf(m_bar) && m_index < sourceOf(m_bar)->tabCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return sourceOf(m_bar)->tabText(m_index);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The source answers in widget coordinates but accessibility works in screen coordinates.
        // Mapping the corner is enough, as the size stays the same.
        const QRect r = sourceOf(m_bar)->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const AccessibleTabSource *source = sourceOf(m_bar);
        s.focusable = m_bar->focusPolicy() != Qt::NoFocus;
        s.selectable = true;
        s.selected = source->currentTab() == m_index;
        // Focus follows the source's mark and not its selection, so the focused tab and the
        // selected tab can differ.
        s.focused = source->markedTab() == m_index;
        s.invisible = !m_bar->isVisible();
        s.disabled = !m_bar->isEnabled();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        // A client may keep the element after the row has shrunk or been disabled, so both are
        // checked again at the moment of the press.
        if (name == pressAction() && isValid() && m_bar->isEnabled())
            sourceOf(m_bar)->pressTab(m_index);
    }

private:
    QPointer<QWidget> m_bar;
    int m_index;
};

class TabListInterface : public QAccessibleWidget {
public:
    explicit TabListInterface(QWidget *bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TabListInterface() override
    {
        // The tab elements have no QObject whose destruction would remove them from Qt's registry,
        // so the list has to delete them by id.
        for (QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return source()->tabCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // An index keeps the same element across calls, which indexOfChild() relies on. Ids of
        // tabs beyond a reduced count stay in the hash, out of reach through the range check
        // above, and serve again if the row grows.
        if (const auto it = m_tabs.constFind(index); it != m_tabs.cend())
            return QAccessible::accessibleInterface(*it);
        auto *tab = new TabInterface(widget(), index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Looks only through elements that child() has already created; anything else gives -1.
        for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (source()->tabRect(i).contains(local))
                return child(i);
        }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const int marked = source()->markedTab();
        return marked >= 0 ? child(marked) : nullptr;
    }

private:
    AccessibleTabSource *source() const { return sourceOf(widget()); }

    // Filled lazily by the const child(), hence mutable. Maps a tab index to the id under which
    // its element is registered.
    mutable QHash<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface *tabListFactory(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && sourceOf(object))
        return new TabListInterface(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

namespace AccessibleTabs {

void ensureFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(tabListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceSelection(QWidget *bar, int previous, int current)
{
    if (!bar)
        return;
    // The event says which flag changed, not its new value; a listener reads that from the tab's
    // state(). Moving from tab 0 to tab 2 sends a change for 0, a change for 2 and then a
    // Selection event for 2. With `previous` at -1 the first is left out.
    QAccessible::State changed;
    changed.selected = true;
    if (previous >= 0) {
        QAccessibleStateChangeEvent off(bar, changed);
        off.setChild(previous);
        AccessibleAnnounce::send(off);
    }
    if (current >= 0) {
        QAccessibleStateChangeEvent on(bar, changed);
        on.setChild(current);
        AccessibleAnnounce::send(on);
        QAccessibleEvent selection(bar, QAccessible::Selection);
        selection.setChild(current);
        AccessibleAnnounce::send(selection);
    }
}

void announceFocus(QWidget *bar, int index)
{
    // Without the focus check, a mark moved while the user is typing elsewhere would draw the
    // screen reader away from that widget.
    if (!bar || index < 0 || !bar->hasFocus())
        return;
    QAccessibleEvent focus(bar, QAccessible::Focus);
    focus.setChild(index);
    AccessibleAnnounce::send(focus);
}

} // namespace AccessibleTabs
