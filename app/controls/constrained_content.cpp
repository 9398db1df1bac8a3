/*
 * Wraps one content widget, passing its size policy, hints and height-for-width on to the
 * surrounding layout, and on each resize gives it the band that UiConfig cuts from the full
 * rectangle.
 */
#include "controls/constrained_content.h"

#include "config/ui_config.h"

#include <QEvent>

ConstrainedContent::ConstrainedContent(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    content->setParent(this);
    setSizePolicy(content->sizePolicy());
}

QSize ConstrainedContent::sizeHint() const
{
    return m_content->sizeHint();
}

QSize ConstrainedContent::minimumSizeHint() const
{
    return m_content->minimumSizeHint();
}

bool ConstrainedContent::hasHeightForWidth() const
{
    return m_content->hasHeightForWidth();
}

int ConstrainedContent::heightForWidth(int width) const
{
    // Measured at the band's width, because that is the width place() gives the content to wrap
    // in.
    const QRect band = UiConfig::of(this).constrainContent(QRect(0, 0, width, 0));
    return m_content->heightForWidth(band.width());
}

void ConstrainedContent::resizeEvent(QResizeEvent *)
{
    place();
}

bool ConstrainedContent::event(QEvent *event)
{
    // No layout is installed here, so a changed content hint arrives as this event and has to be
    // passed outwards.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void ConstrainedContent::place()
{
    m_content->setGeometry(UiConfig::of(this).constrainContent(rect()));
}
