/*
 * Shows one step of the onboarding guide as a white card with an optional arrow, and reports the
 * user's choices as signals. setState copies a state into the widgets; cardHeightForWidth then
 * tells how tall the card has to be, and place positions the bubble with room for the arrow. The
 * card's rectangle, the arrow tip and the side are kept from place, and layoutCard, region and
 * paintEvent all work from them, so that widgets, outline and drawing agree. The bubble does not
 * move to another step by itself: it shows what the last setState gave it.
 */
#include "screens/onboarding/onboarding_bubble.h"

#include "config/theme.h"
#include "controls/app_buttons.h"
#include "controls/busy_indicator.h"
#include "controls/material_icon.h"
#include "screens/onboarding/onboarding_geometry.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace OnboardingGeometry;

constexpr int kPadding = 16;

// One mark per step: the current one long and blue, earlier ones pale blue,
// later ones grey.
class ProgressMarks : public QWidget {
public:
    explicit ProgressMarks(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(6);
    }

    // Fixes the width to fit the marks with gaps of 4 between them. Three steps need one long mark
    // plus two times a short mark and its gap. A count of zero gives width 0, which avoids a
    // negative count of short marks.
    void set(int index, int count)
    {
        m_index = index;
        m_count = count;
        const int width = count > 0 ? OnboardingBubble::kProgressCurrent
                    + (count - 1) * (OnboardingBubble::kProgressOther + 4)
                                    : 0;
        setFixedWidth(width);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        qreal x = 0;
        for (int i = 0; i < m_count; ++i) {
            const int w = i == m_index ? OnboardingBubble::kProgressCurrent : OnboardingBubble::kProgressOther;
            QColor color = i < m_index ? Theme::withOpacity(Theme::kPrimary, 0.35)
                         : i == m_index ? QColor::fromRgba(Theme::kPrimary)
                                        : QColor::fromRgba(Theme::kBorder);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(x, 0, w, 6), 3, 3);
            // The step of 4 must match the gap in set, or the last mark would be cut off or leave
            // a space.
            x += w + 4;
        }
    }

private:
    int m_index = 0;
    int m_count = 0;
};

// "下次不再提示": a filled blue tick when on, an empty circle when off.
class DontShowToggle : public QAbstractButton {
public:
    explicit DontShowToggle(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setText(QStringLiteral("下次不再提示"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(Theme::font(Theme::kFontCaption));
    }

    // The parts add up to what paintEvent draws: a 20 pixel icon, a gap of 6, then the text from x
    // = 26. The height is at least 22, so the icon fits even with a small font.
    QSize sizeHint() const override
    {
        return {20 + 6 + fontMetrics().horizontalAdvance(text()), std::max(22, fontMetrics().height())};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the mark vertically: at height 22 it starts at y = 2, and growing it by 1 on
        // each side gives the 20 pixel icon a box from 1 to 21.
        const QRectF mark(1, (height() - 18) / 2.0, 18, 18);
        if (isChecked())
            MaterialIcon::paint(p, mark.adjusted(-1, -1, 1, 1), u"check_circle", QColor::fromRgba(Theme::kPrimary), 20);
        else
            MaterialIcon::paint(p, mark.adjusted(-1, -1, 1, 1), u"radio_button_unchecked",
                                QColor::fromRgba(Theme::kTextMuted), 20);
        p.setPen(Theme::textColor(Theme::TextRole::Secondary));
        p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        // The button is painted entirely by hand, so keyboard focus would be invisible without
        // this outline.
        if (hasFocus()) {
            p.setPen(QPen(QColor::fromRgba(Theme::kPrimary), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
    }
};

} // namespace

QString OnboardingBubbleState::skipText() const
{
    return isLast ? QStringLiteral("跳过引导") : QStringLiteral("跳过本步");
}

// The last step reads "完成" whether or not it is complete; setState disables the button until it
// is, so the text alone does not say that it can be pressed.
QString OnboardingBubbleState::nextText() const
{
    if (isLast)
        return QStringLiteral("完成");
    return complete ? QStringLiteral("下一步") : QStringLiteral("完成本步后继续");
}

// Builds every row once; setState later only changes texts and visibility. The texts given to the
// buttons here are starting values that it overwrites.
OnboardingBubble::OnboardingBubble(QWidget *parent)
    : QWidget(parent)
    , m_card(new QWidget(this))
{
    setObjectName(QStringLiteral("onboardingBubble"));
    // The bubble paints only the card and the arrow. Without this attribute the strip beside the
    // arrow would be filled with the background as well.
    setAttribute(Qt::WA_NoSystemBackground);
    m_card->setObjectName(QStringLiteral("onboardingCard"));

    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(kPadding, 14, kPadding, 12);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_progress = new ProgressMarks(m_card);
    m_scenarioTitle = new QLabel(m_card);
    m_scenarioTitle->setObjectName(QStringLiteral("guideScenarioTitle"));
    m_scenarioTitle->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(m_scenarioTitle, Theme::TextRole::Muted);
    m_scenarioTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ignoring the width hint keeps a long scenario title from forcing the card wider; the label
    // takes what the progress marks leave over.
    m_scenarioTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(m_progress, 0, Qt::AlignVCenter);
    top->addWidget(m_scenarioTitle, 1);
    layout->addLayout(top);

    m_title = new QLabel(m_card);
    m_title->setObjectName(QStringLiteral("guideTitle"));
    m_title->setFont(Theme::font(Theme::kFontTitle, QFont::Bold));
    m_title->setWordWrap(true);
    Theme::setTextRole(m_title, Theme::TextRole::Primary);
    layout->addWidget(m_title);

    auto *hint = new QHBoxLayout;
    hint->setSpacing(6);
    auto *bulb = new QLabel(m_card);
    bulb->setPixmap(MaterialIcon::pixmap(u"lightbulb_outline", QColor::fromRgba(Theme::kAmberDeep), 16,
                                         devicePixelRatioF()));
    bulb->setFixedSize(16, 20);
    bulb->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_body = new QLabel(m_card);
    m_body->setObjectName(QStringLiteral("guideBody"));
    m_body->setWordWrap(true);
    m_body->setFont(Theme::font(Theme::kFontBody));
    Theme::setTextRole(m_body, Theme::TextRole::Secondary);
    hint->addWidget(bulb, 0, Qt::AlignTop);
    hint->addWidget(m_body, 1);
    layout->addLayout(hint);

    m_toggle = new DontShowToggle(m_card);
    m_toggle->setObjectName(QStringLiteral("guideDontShowAgain"));
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_contactRow = new QWidget(m_card);
    auto *contact = new QHBoxLayout(m_contactRow);
    contact->setContentsMargins(0, 4, 0, 0);
    contact->setSpacing(8);
    m_manual = AppButtons::variant(QStringLiteral("手动新增"), "outline", QStringLiteral("guideManual"));
    m_import = AppButtons::variant(QStringLiteral("导入通讯录"), "primary", QStringLiteral("guideImport"));
    // The visible text is emptied during an import, so a fixed accessible name keeps the button
    // readable for screen readers.
    m_import->setAccessibleName(QStringLiteral("导入通讯录"));
    // A child of the button but in no layout, so layoutCard has to place it. The explicit hide
    // keeps it from appearing together with its parent.
    m_importSpinner = new BusyIndicator(18, Qt::white, m_import);
    m_importSpinner->hide();
    contact->addWidget(m_manual, 1);
    contact->addWidget(m_import, 1);
    layout->addWidget(m_contactRow);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 2, 0, 0);
    m_skip = AppButtons::variant(QStringLiteral("跳过本步"), "text", QStringLiteral("guideSkip"));
    m_next = AppButtons::variant(QStringLiteral("下一步"), "primary", QStringLiteral("guideNext"));
    actions->addWidget(m_skip);
    actions->addStretch(1);
    actions->addWidget(m_next);
    layout->addLayout(actions);

    connect(m_next, &QPushButton::clicked, this, &OnboardingBubble::nextClicked);
    connect(m_skip, &QPushButton::clicked, this, &OnboardingBubble::skipClicked);
    connect(m_manual, &QPushButton::clicked, this, &OnboardingBubble::manualClicked);
    connect(m_import, &QPushButton::clicked, this, &OnboardingBubble::importClicked);
    // Sends the opposite of the state last given to setState, not the button's own check mark,
    // which a click has already flipped. With dontShowAgain false the signal carries true.
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { emit dontShowAgainToggled(!m_state.dontShowAgain); });
}

// Brings all widgets in line with the state. Showing and hiding rows changes the height the card
// needs, so measure with cardHeightForWidth after this call and not before.
void OnboardingBubble::setState(const OnboardingBubbleState &state)
{
    m_state = state;
    static_cast<ProgressMarks *>(m_progress)->set(state.stepIndex, state.stepCount);
    m_scenarioTitle->setText(state.scenarioTitle);
    m_title->setText(state.step.title);
    m_body->setText(state.step.body);

    m_toggle->setVisible(state.isLast && state.offerDontShowAgain);
    m_toggle->setChecked(state.dontShowAgain);

    const bool contact = state.showsContactChoice();
    m_contactRow->setVisible(contact);
    // Both buttons are locked during an import, so neither a second import nor a manual entry can
    // be started from here; the spinner takes the place of the text.
    m_manual->setEnabled(!state.importing);
    m_import->setEnabled(!state.importing);
    m_import->setText(state.importing ? QString() : QStringLiteral("导入通讯录"));
    m_importSpinner->setVisible(state.importing);
    m_skip->setText(state.skipText());
    if (contact) {
        Theme::setVariant(m_skip, "text");
        m_skip->setFont(Theme::font(Theme::kFontSmall));
    } else {
        m_skip->setFont(Theme::font(Theme::kFontBody));
    }
    // On the contact step the two contact buttons take the place of the next button; the skip
    // button stays and gets a smaller font.
    m_next->setVisible(!contact);
    m_next->setText(state.nextText());
    m_next->setEnabled(state.complete);
    layoutCard();
    update();
}

// Asks the layout for the height at this width, margins included. The title and the body wrap, so
// a narrower card can be taller; hidden rows take no space.
int OnboardingBubble::cardHeightForWidth(int width) const
{
    return m_card->layout()->totalHeightForWidth(width);
}

// Takes the card's rectangle in the parent's coordinates and widens the bubble by a strip for the
// arrow. With a strip of 10 and a card 150 high at y = 200, a bubble below its target becomes 160
// high at y = 190 with the card at 10 inside; above the target it stays at y = 200 with the strip
// underneath. The card itself does not move on the screen.
void OnboardingBubble::place(const QRect &card, std::optional<qreal> arrowTipX, bool above)
{
    m_arrowTipX = arrowTipX;
    m_above = above;
    const int strip = arrowTipX ? int(kArrowHeight) : 0;
    const int top = arrowTipX && !above ? strip : 0;
    // Set before setGeometry, because a change of size runs resizeEvent, which already lays out
    // the card from this rectangle.
    m_cardRect = QRect(0, top, card.width(), card.height());
    setGeometry(card.x(), card.y() - top, card.width(), card.height() + strip);
    // Needed besides resizeEvent: when the arrow only changes sides, the size stays the same and
    // no resize event comes, but the card has to move within the bubble.
    layoutCard();
    update();
}

void OnboardingBubble::layoutCard()
{
    // Before the first place there is no usable rectangle, and a setState at that time must not
    // squeeze the card to nothing.
    if (m_cardRect.isValid())
        m_card->setGeometry(m_cardRect);
    if (m_importSpinner->isVisible()) {
        const QSize s = m_importSpinner->sizeHint();
        // Centres the spinner in the button: a width of 18 in a button of 100 starts at (100 - 18)
        // / 2 = 41.
        m_importSpinner->setGeometry((m_import->width() - s.width()) / 2, (m_import->height() - s.height()) / 2,
                                     s.width(), s.height());
    }
}

// The area covered by the card and the arrow, in the bubble's own coordinates; a caller working in
// the parent's has to shift it by the bubble's position.
QRegion OnboardingBubble::region() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(m_cardRect), kCardRadius, kCardRadius);
    QRegion region(path.toFillPolygon().toPolygon());
    if (m_arrowTipX) {
        Layout l;
        l.bubble = QRectF(m_cardRect);
        l.arrowTipX = m_arrowTipX;
        l.above = m_above;
        // The arrow is added as its bounding box and not its exact shape. The extra pixel on each
        // side covers the border stroke and the rounding to whole pixels.
        region += QRegion(arrow(l).toPolygon().boundingRect().adjusted(-1, -1, 1, 1));
    }
    return region;
}

void OnboardingBubble::resizeEvent(QResizeEvent *)
{
    layoutCard();
}

void OnboardingBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card.
    p.setPen(QPen(QColor::fromRgba(Theme::kBorder), 1));
    p.setBrush(Qt::white);
    // The half pixel inset puts the 1 pixel border in the middle of a pixel row, which keeps it
    // sharp and inside the widget.
    p.drawRoundedRect(QRectF(m_cardRect).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    if (!m_arrowTipX)
        return;
    // The arrow over the card's border: filled white, its two slanted sides
    // stroked, the base not.
    Layout l;
    l.bubble = QRectF(m_cardRect);
    l.arrowTipX = m_arrowTipX;
    l.above = m_above;
    const QPolygonF a = arrow(l);
    p.setPen(Qt::NoPen);
    // Still uses the white brush set for the card. Drawn after the card, it covers the piece of
    // border under the arrow's base, so the two look like one shape.
    p.drawPolygon(a);
    QPen side(QColor::fromRgba(Theme::kBorder), 1.2);
    side.setCapStyle(Qt::RoundCap);
    side.setJoinStyle(Qt::RoundJoin);
    p.setPen(side);
    p.setBrush(Qt::NoBrush);
    // A polyline is not closed from its last point to its first, which is what leaves the base
    // open; this relies on arrow() listing base, tip, base in that order.
    p.drawPolyline(a);
}
