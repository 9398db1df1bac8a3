/*
 * Keeps a page's side margins and font size in step with its window's width. apply() attaches a
 * watcher to the host widget; on construction and on later resize and show events it recomputes
 * both values from a fresh UiConfig. The arithmetic sits in sideMargin(), which depends only on
 * its arguments.
 */
#include "controls/page_width.h"

#include "config/theme.h"
#include "config/ui_config.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

// The width the content is held to, or 0 when nothing holds it.
int contentLimit(const UiConfig &ui, int pageLimit)
{
    const int windowLimit = ui.constrainsContent() ? ui.contentLimit() : 0;
    // A page limit of 0 or less means none is set, so the window's limit stands alone; with both
    // set, the smaller wins.
    if (pageLimit <= 0)
        return windowLimit;
    return windowLimit > 0 ? std::min(windowLimit, pageLimit) : pageLimit;
}

class PageWidthWatcher : public QObject {
public:
    PageWidthWatcher(QWidget *host, QLayout *layout, PageWidth::Options options)
        : QObject(host), m_host(host), m_layout(layout), m_options(options)
    {
        host->installEventFilter(this);
        update();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            update();
        // Returning false lets the host still handle the event itself.
        return false;
    }

private:
    void update()
    {
        if (!m_layout)
            return;
        const UiConfig ui = UiConfig::of(m_host);
        const int side = PageWidth::sideMargin(ui.width(), m_host->width(), m_options.padded, m_options.limit);
        // An odd remainder goes to the right so the content is exactly the limit.
        int right = side;
        const int limit = contentLimit(ui, m_options.limit);
        // With padding 16, limit 600 and a host of 801, side is 16 + 169 / 2 = 100 and right
        // becomes 801 - 100 - 600 = 101.
        if (limit > 0 && side > (m_options.padded ? ui.getPadding() : 0))
            right = std::max(side, m_host->width() - side - limit);
        const QMargins margins(side, m_options.top, right, m_options.bottom);
        if (m_layout->contentsMargins() != margins)
            m_layout->setContentsMargins(margins);
        const int pixelSize = ui.scaled(Theme::kFontBody);
        if (m_host->font().pixelSize() != pixelSize) {
            QFont f = m_host->font();
            f.setPixelSize(pixelSize);
            m_host->setFont(f);
        }
    }

    QWidget *m_host;
    // The layout can be deleted while the host lives on; the pointer then turns null and update()
    // does nothing.
    QPointer<QLayout> m_layout;
    PageWidth::Options m_options;
};

} // namespace

namespace PageWidth {

int sideMargin(double windowWidth, int hostWidth, bool padded, int limit)
{
    const UiConfig ui(windowWidth);
    const int padding = padded ? ui.getPadding() : 0;
    const int content = contentLimit(ui, limit);
    if (content <= 0)
        return padding;
    // The content (inside the padding) is held to the limit.
    const int spare = hostWidth - 2 * padding - content;
    // On a host too narrow for the limit spare is negative, and the margin stays at the padding.
    return padding + std::max(0, spare / 2);
}

void apply(QWidget *host, QLayout *layout, Options options)
{
    // The host owns the watcher as its child, so it is deleted with the host and no handle is
    // kept.
    new PageWidthWatcher(host, layout, options);
}

} // namespace PageWidth
