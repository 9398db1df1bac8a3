#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>

#include <functional>

class QWheelEvent;
class QWidget;

// Pull to refresh, one rule for every list and page that has it:
//  - a mouse drag that starts while the content is at its top fires when it
//    is let go kThreshold pixels or more below where it started;
//  - a touchpad scrolling beyond the top (pixel deltas) fires once it has
//    gone twice that far; the scroll must end (or a plain wheel turn, or a
//    turn away from the top, come) before it fires again.
// triggered() is emitted once per gesture. A view that tracks its own
// presses (SwipeListView tells pulls from swipes) uses reaches() and
// wheel(); a page without such a view watch()es its areas.
class PullToRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kThreshold = 80;

    explicit PullToRefresh(QObject *parent = nullptr);

    // Whether a drag from `from` to `to` goes far enough down.
    static bool reaches(QPoint from, QPoint to) { return to.y() - from.y() >= kThreshold; }

    // A wheel event over content that is (`atTop`) or is not at its top;
    // emits triggered() and answers true when it completes a pull.
    bool wheel(const QWheelEvent &event, bool atTop);

    // Watches `area` for both gestures: drags on the area (or on children
    // that leave the mouse to it) and wheel turns over it. `atTop` tells
    // whether the area's content is at its top; none: an area that does
    // not scroll, always at its top.
    void watch(QWidget *area, std::function<bool()> atTop = {});

signals:
    void triggered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool atTop(QObject *area) const;

    QHash<QObject *, std::function<bool()>> m_atTop;
    QObject *m_pressArea = nullptr;
    QPoint m_pressPos;
    int m_wheelPull = 0;
    bool m_wheelFired = false;
};
