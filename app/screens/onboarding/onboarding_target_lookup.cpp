/*
 * Turns a target name into a rectangle for the overlay, or into the reason why there is none. The
 * checks run in a fixed order: name, live controls, front page and modals, then visibility.
 */
#include "screens/onboarding/onboarding_target_lookup.h"

#include "controls/modal_overlay.h"
#include "controls/onboarding_targets.h"
#include "controls/page_stack.h"

namespace OnboardingTargetLookup {

bool hasOpenModal(const PageStack *stack)
{
    if (!stack)
        return false;
    // Sheets and dialogs are direct children of the stack they cover.
    for (const ModalOverlay *modal : stack->findChildren<ModalOverlay *>(Qt::FindDirectChildrenOnly)) {
        if (!modal->isFinished() && !modal->isHidden())
            return true;
    }
    return false;
}

Result find(const QString &name, const PageStack *stack, const QWidget *overlay)
{
    if (name.isEmpty())
        return {};
    const QList<QWidget *> controls = OnboardingTargets::keyFor(name).controls();
    if (controls.isEmpty())
        return {Placement::NotOnScreen, {}, {}};
    const QWidget *front = stack ? stack->currentPage() : nullptr;
    QWidget *onFront = nullptr;
    for (QWidget *control : controls) {
        // Without a front page every control qualifies; the last match in the list wins.
        if (!front || control == front || front->isAncestorOf(control))
            onFront = control;
    }
    // Tested before visibility, so a target under another page hides the overlay instead of
    // dimming the screen.
    if (!onFront || hasOpenModal(stack))
        return {Placement::Covered, {}, {}};
    if (!onFront->isVisible() || onFront->width() <= 0 || onFront->height() <= 0 || !overlay)
        return {Placement::NotOnScreen, {}, {}};
    // Goes through global coordinates because the control and the overlay need not share a parent.
    const QPoint topLeft = overlay->mapFromGlobal(onFront->mapToGlobal(QPoint(0, 0)));
    return {Placement::Shown, QRect(topLeft, onFront->size()), onFront};
}

} // namespace OnboardingTargetLookup
