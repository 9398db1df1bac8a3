#pragma once

#include "screens/onboarding/onboarding_geometry.h"
#include "screens/onboarding/onboarding_target_lookup.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class ClockTimer;
class OnboardingBubble;
class PageStack;
class QVariantAnimation;

// The guide over the whole window: the dim with its rounded spotlight hole
// around the step's target and the bubble's shadow. It is the guide layer's
// backdrop (OverlayLayer::setBackdrop), so every click goes through it to
// the pages; it places the bubble (which lives in the layer and takes the
// clicks) with OnboardingGeometry.
//
// It repaints only when the hole, the has-target flag, the arrow or the
// bubble moved. It looks at the target again after each frame of the window
// (the window's update requests), so the spotlight follows a target that
// moves or scrolls, and does nothing while nothing is drawn. When the
// target's page is covered (another page pushed, a sheet or dialog open) it
// hides, stops following frames and checks every 250 ms until it can show
// again. It fades in over 400 ms when first shown.
class OnboardingOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWatchMs = 250;
    static constexpr int kFadeMs = 400;

    OnboardingOverlay(OnboardingBubble *bubble, PageStack *stack, QWidget *parent = nullptr);
    ~OnboardingOverlay() override;

    // The target name of the step shown (empty: none).
    void setTarget(const QString &target);
    QString target() const { return m_target; }
    // Looks at the target and the bubble's size again; repaints and moves
    // the bubble only when something changed.
    void relayout();

    // Hidden: the target's page is covered; nothing is drawn.
    bool isCovered() const { return m_covered; }
    const OnboardingGeometry::Layout &currentLayout() const { return m_layout; }
    bool hasTargetFlag() const { return m_hasTarget; }
    OnboardingTargetLookup::Placement placement() const { return m_placement; }
    bool isWatching() const;
    qreal opacity() const { return m_opacity; }
    // How many times the spotlight was repainted (for the repaint rules).
    int paintCount() const { return m_paints; }

signals:
    // The target's page was covered or came back to front.
    void coveredChanged(bool covered);
    // The bubble moved or changed size (the layer's clickable area follows).
    void bubbleMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRelayout();
    void setCovered(bool covered);
    void watchWindow();

    QPointer<OnboardingBubble> m_bubble;
    QPointer<PageStack> m_stack;
    QPointer<QWidget> m_window;
    QString m_target;
    OnboardingGeometry::Layout m_layout;
    bool m_laidOut = false;
    bool m_hasTarget = false;
    bool m_covered = false;
    bool m_relayoutQueued = false;
    bool m_faded = false;
    OnboardingTargetLookup::Placement m_placement = OnboardingTargetLookup::Placement::NoTarget;
    ClockTimer *m_watch;
    QVariantAnimation *m_fade;
    qreal m_opacity = 1.0;
    int m_paints = 0;
};
