#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

class PageStack;
class QWidget;

// Where a step's target is for the overlay, looked up again each time from
// the weakly held controls of its name (OnboardingTargets), never kept.
namespace OnboardingTargetLookup {

enum class Placement {
    NoTarget,     // the step points at nothing: bubble only
    NotOnScreen,  // no live control of the name, or the one on the front
                  // page is not shown (a hidden tab) or not laid out: dim,
                  // no hole
    Covered,      // the control's page is not in front, or a sheet or
                  // dialog is open over it: the overlay hides
    Shown,        // on the front page and visible: `rect` is the hole
};

struct Result {
    Placement placement = Placement::NoTarget;
    QRect rect;                 // in `overlay` coordinates, when Shown
    QPointer<QWidget> control;  // the control found, when Shown
};

// Looks `name` up for an overlay covering `stack`'s window. With several
// controls of the name (stacked person profiles) the one on the front page
// counts.
Result find(const QString &name, const PageStack *stack, const QWidget *overlay);

// A sheet or dialog is open over `stack`'s pages.
bool hasOpenModal(const PageStack *stack);

} // namespace OnboardingTargetLookup
