#pragma once

#include "models/onboarding.h"

#include <QWidget>

#include <optional>

class BusyIndicator;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;

// What the bubble shows, as the guide host hands it over.
struct OnboardingBubbleState {
    OnboardingStep step;          // the effective step
    QString scenarioTitle;
    int stepIndex = 0;
    int stepCount = 0;
    bool complete = false;
    bool isLast = false;
    bool dontShowAgain = true;
    bool offerDontShowAgain = false;  // the running scenario is not a tour
    bool contactChoice = false;
    bool importing = false;

    // The two contact-entry buttons are offered.
    bool showsContactChoice() const
    {
        return step.kind == OnboardingStepKind::contactEntry && !complete && contactChoice;
    }
    QString skipText() const;
    QString nextText() const;
};

// The guide's speech bubble: a white card with the progress marks, the
// step's title and hint, the "下次不再提示" line on the last step of a
// scenario, and the actions; and the small arrow that joins it to the
// target. The widget covers the card plus the arrow's strip on the side of
// the target; region() is what it paints (and where it takes clicks).
class OnboardingBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kProgressCurrent = 18;
    static constexpr int kProgressOther = 6;

    explicit OnboardingBubble(QWidget *parent = nullptr);

    void setState(const OnboardingBubbleState &state);
    const OnboardingBubbleState &state() const { return m_state; }

    // The card's height at `width`.
    int cardHeightForWidth(int width) const;
    // Places the card at `card` (in the parent's coordinates) with the arrow
    // tip at `arrowTipX` from the card's left, on the top edge (below the
    // target) or the bottom edge (above it); no arrow without a tip.
    void place(const QRect &card, std::optional<qreal> arrowTipX, bool above);
    // The card and the arrow, in the widget's coordinates.
    QRegion region() const;
    QRect cardRect() const { return m_cardRect; }

    QPushButton *nextButton() const { return m_next; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *manualButton() const { return m_manual; }
    QPushButton *importButton() const { return m_import; }
    QAbstractButton *dontShowAgainToggle() const { return m_toggle; }

signals:
    void nextClicked();
    void skipClicked();
    void manualClicked();
    void importClicked();
    void dontShowAgainToggled(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutCard();

    OnboardingBubbleState m_state;
    QWidget *m_card;
    QWidget *m_progress;
    QLabel *m_scenarioTitle;
    QLabel *m_title;
    QLabel *m_body;
    QAbstractButton *m_toggle;
    QWidget *m_contactRow;
    QPushButton *m_manual;
    QPushButton *m_import;
    BusyIndicator *m_importSpinner;
    QPushButton *m_skip;
    QPushButton *m_next;
    QRect m_cardRect;
    std::optional<qreal> m_arrowTipX;
    bool m_above = false;
};
