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
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    updateVisibility();
}

void OverlayLayer::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->added() || event->removed())
        QTimer::singleShot(0, this, &OverlayLayer::updateVisibility);
}

void OverlayLayer::resizeEvent(QResizeEvent *)
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

void OverlayLayer::updateVisibility()
{
    const bool any = !findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
    setVisible(any);
}
