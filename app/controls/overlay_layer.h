#pragma once

#include <QWidget>

// A layer over every page (the update banner's, the guide host's). It takes
// the whole area of its parent, and is hidden while it holds no shown widget
// so the pages under it stay usable. A widget put into it is sized to the
// whole layer; one that covers only part of it (a banner) sets its own mask
// (QWidget::setMask) and calls refresh(): the layer then takes clicks only
// inside its shown widgets' masks, so clicks elsewhere reach the pages.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    explicit OverlayLayer(const QString &objectName, QWidget *parent = nullptr);

    // Puts `content` into the layer (the layer owns it).
    void setContent(QWidget *content);
    // Follows its widgets' visibility and masks again.
    void refresh() { updateVisibility(); }

protected:
    void childEvent(QChildEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateVisibility();
};
