#pragma once

#include <QPointer>
#include <QWidget>

// A layer over every page (the update banner's, the guide host's). It takes
// the whole area of its parent, and is hidden while it holds no shown widget
// so the pages under it stay usable. A widget put into it is sized to the
// whole layer; one that covers only part of it (a banner) sets its own mask
// (QWidget::setMask) and calls refresh(): the layer then takes clicks only
// inside its shown widgets' masks, so clicks elsewhere reach the pages.
//
// A backdrop (setBackdrop) is drawn over the same area just under the layer
// and never takes input: a dim or spotlight that lets every click through
// to the pages while only the layer's masked widgets take clicks. It shows
// while the layer shows. (A mask clips painting too, so such a layer could
// not draw over the whole area itself.)
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    explicit OverlayLayer(const QString &objectName, QWidget *parent = nullptr);

    // Puts `content` into the layer (the layer owns it).
    void setContent(QWidget *content);
    // Follows its widgets' visibility and masks again.
    void refresh() { updateVisibility(); }
    // Puts `backdrop` under the layer (it goes with its parent; null: none).
    void setBackdrop(QWidget *backdrop);
    QWidget *backdrop() const { return m_backdrop; }

protected:
    void childEvent(QChildEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void updateVisibility();
    void placeBackdrop();

    QPointer<QWidget> m_backdrop;
};
