/*
 * Keeps a layer, its children and an optional backdrop in step. Every change ends in
 * updateVisibility(), which derives the layer's mask and visibility from the children that are not
 * hidden. A child's own show, hide or mask change is not noticed here, so it needs refresh().
 */
#include "controls/overlay_layer.h"

#include <QChildEvent>
#include <QTimer>

OverlayLayer::OverlayLayer(const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void OverlayLayer::setContent(QWidget *content)
{
    // A widget hidden on purpose (a banner with nothing to show) stays so.
    const bool keepHidden = content->testAttribute(Qt::WA_WState_ExplicitShowHide)
            && content->testAttribute(Qt::WA_WState_Hidden);
    content->setParent(this);
    content->setGeometry(rect());
    if (!keepHidden)
        content->show();
    updateVisibility();
}

void OverlayLayer::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // The event can come while the child is still being constructed or destroyed, so the check
    // waits for the event loop.
    if (event->added() || event->removed())
        QTimer::singleShot(0, this, &OverlayLayer::updateVisibility);
}

void OverlayLayer::resizeEvent(QResizeEvent *)
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
    placeBackdrop();
    updateVisibility();
}

void OverlayLayer::moveEvent(QMoveEvent *)
{
    placeBackdrop();
}

void OverlayLayer::setBackdrop(QWidget *backdrop)
{
    if (m_backdrop && m_backdrop != backdrop)
        m_backdrop->hide();
    m_backdrop = backdrop;
    if (backdrop) {
        // A sibling of the layer rather than a child, since the layer's mask would clip a child.
        backdrop->setParent(parentWidget());
        backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeBackdrop();
    }
    updateVisibility();
}

void OverlayLayer::placeBackdrop()
{
    if (!m_backdrop)
        return;
    m_backdrop->setGeometry(geometry());
    m_backdrop->stackUnder(this);
}

void OverlayLayer::updateVisibility()
{
    QRegion area;
    bool any = false;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // isHidden() and not isVisible(): children of a hidden layer are never visible, so the
        // layer could not show itself again.
        if (child->isHidden())
            continue;
        any = true;
        const QRegion mask = child->mask();
        area += mask.isEmpty() ? QRegion(child->geometry()) : mask.translated(child->pos());
    }
    if (any && area != QRegion(rect()))
        setMask(area);
    else
        clearMask();
    setVisible(any);
    if (m_backdrop)
        m_backdrop->setVisible(any);
}
