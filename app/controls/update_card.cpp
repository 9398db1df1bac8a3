/*
 * Builds the card that tells of an update and shows how its download stands. The constructor fixes
 * the version lines and the notes; title, close button, warning, progress and action buttons are
 * changed later through setters. apply() passes one DownloadView to those setters, except for the
 * warning, which is set separately. Clicks leave the card only as signals, closeClicked() or
 * actionTriggered(), so the receiver decides what happens and then hands in the next state.
 */
#include "controls/update_card.h"

#include "config/theme.h"
#include "controls/busy_indicator.h"
#include "controls/icon_label.h"
#include "controls/material_icon.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// name() yields #RRGGBB without the alpha part, so a translucent colour would come out opaque in
// the style sheets.
QString colorName(QRgb color)
{
    return QColor::fromRgba(color).name();
}

// Gives each action a stable object name, shared by its push button and by the spinner that stands
// in for it while busy. The switch has no default; a value outside the listed actions gets an
// empty name.
QString objectNameFor(UpdateViewLogic::Action action)
{
    using UpdateViewLogic::Action;
    switch (action) {
    case Action::Retry: return QStringLiteral("retryButton");
    case Action::Install: return QStringLiteral("installButton");
    case Action::Background: return QStringLiteral("backgroundButton");
    case Action::Later: return QStringLiteral("laterButton");
    case Action::Close: return QStringLiteral("closeDialogButton");
    case Action::Acknowledge: return QStringLiteral("acknowledgeButton");
    }
    return {};
}

} // namespace

UpdateCard::UpdateCard(const UpdateInfo &info, const QString &runningVersion, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("updateCard"));
    // The type selector limits the white background and rounded corners to the card itself;
    // without it they would also apply to the child widgets.
    setStyleSheet(QStringLiteral("UpdateCard { background: white; border-radius: %1px; }")
                      .arg(Theme::kDialogRadius));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 50));
    setGraphicsEffect(shadow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 16, 18);
    layout->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_icon = new IconLabel(QStringLiteral("system_update"), QColor::fromRgba(Theme::kPrimary), 26);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("updateTitle"));
    m_title->setFont(Theme::font(Theme::kFontHeadline, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(Theme::kText)));
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("updateCloseButton"));
    m_close->setIcon(MaterialIcon::icon(QStringLiteral("close"), QColor::fromRgba(Theme::kTextMuted), 20));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, &UpdateCard::closeClicked);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_close);
    layout->addLayout(titleRow);
    layout->addSpacing(6);

    auto *inner = new QVBoxLayout;
    // The 8 pixels here add to the card's right margin of 16 to match the 24 on the left. The
    // title row has no such inset, so the close button sits nearer the edge than the text.
    inner->setContentsMargins(0, 0, 8, 0);
    inner->setSpacing(6);
    layout->addLayout(inner);

    auto *latest = new QLabel(UpdateViewLogic::latestLine(info));
    latest->setObjectName(QStringLiteral("latestLine"));
    latest->setFont(Theme::font(Theme::kFontBody + 1, QFont::Medium));
    latest->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(Theme::kText)));
    inner->addWidget(latest);
    auto *current = new QLabel(UpdateViewLogic::currentLine(runningVersion));
    current->setObjectName(QStringLiteral("currentLine"));
    current->setFont(Theme::font(Theme::kFontSmall));
    current->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(Theme::kTextMuted)));
    inner->addWidget(current);

    const QString notes = UpdateViewLogic::notesOf(info);
    // Without notes, neither the heading nor the scroll area is made.
    if (!notes.isEmpty()) {
        inner->addSpacing(6);
        auto *heading = new QLabel(QStringLiteral("更新内容："));
        heading->setFont(Theme::font(Theme::kFontBody, QFont::Bold));
        heading->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(Theme::kText)));
        inner->addWidget(heading);
        // Plain text (the service's notes are never read as markup), in a
        // scroll area of bounded height.
        auto *text = new QLabel;
        text->setObjectName(QStringLiteral("notesText"));
        text->setTextFormat(Qt::PlainText);
        text->setText(notes);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(Theme::font(Theme::kFontBody));
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colorName(Theme::kTextSecondary)));
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("notesScroll"));
        scroll->setWidget(text);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        // Estimates the wrapped lines: line breaks plus one, plus one for every full 28
        // characters, at most 8. Notes with 2 breaks and 60 characters give 2 + 1 + 2 = 5;
        // anything beyond the estimated height scrolls.
        const int lines = std::min<int>(int(notes.count(QLatin1Char('\n'))) + 1 + notes.size() / 28, 8);
        scroll->setFixedHeight(std::max(1, lines) * (QFontMetrics(text->font()).lineSpacing()) + 6);
        inner->addWidget(scroll);
    }

    m_warning = new QLabel;
    m_warning->setObjectName(QStringLiteral("warningLine"));
    m_warning->setWordWrap(true);
    m_warning->setFont(Theme::font(Theme::kFontCaption));
    m_warning->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(Theme::kError)));
    // Warning, bar and status start hidden and take no room in the layout until a setter shows
    // them.
    m_warning->hide();
    inner->addSpacing(4);
    inner->addWidget(m_warning);

    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("updateProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: %1; border: none; border-radius: 3px; }"
        "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                             .arg(colorName(Theme::kPrimaryPale), colorName(Theme::kPrimary)));
    m_bar->hide();
    inner->addWidget(m_bar);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setFont(Theme::font(Theme::kFontCaption));
    m_status->setWordWrap(true);
    m_status->hide();
    inner->addWidget(m_status);

    layout->addSpacing(12);
    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 0, 8, 0);
    m_buttons->setSpacing(8);
    layout->addLayout(m_buttons);
}

// Asks for at least 400 pixels of width, so short texts do not make a narrow card; the height
// stays what the layout needs.
QSize UpdateCard::sizeHint() const
{
    const QSize base = QFrame::sizeHint();
    return {std::max(base.width(), 400), base.height()};
}

void UpdateCard::setTitle(const QString &icon, QRgb color, const QString &text)
{
    m_icon->setIcon(icon);
    m_icon->setColor(QColor::fromRgba(color));
    m_title->setText(text);
}

void UpdateCard::setClose(bool visible, bool enabled)
{
    m_close->setVisible(visible);
    m_close->setEnabled(enabled);
}

void UpdateCard::setWarning(const QString &text)
{
    m_warning->setText(text);
    m_warning->setVisible(!text.isEmpty());
}

// A value sets a determinate bar in thousandths: 0.4567 becomes 456, and 1.2 is clamped to 1000.
// No value gives the range 0 to 0, which Qt draws as a busy bar. The status line shows only
// together with the bar, and only if it has text.
void UpdateCard::setProgress(bool visible, std::optional<double> value, const QString &status, QRgb color)
{
    m_bar->setVisible(visible);
    if (value) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::clamp(*value, 0.0, 1.0) * 1000));
    } else {
        m_bar->setRange(0, 0); // moving without a value
    }
    m_status->setVisible(visible && !status.isEmpty());
    m_status->setText(status);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(color)));
}

// Replaces the whole button row, so a pointer to an earlier button must not be kept across calls,
// and apply() comes through here on every update.
void UpdateCard::setButtons(const QList<UpdateViewLogic::Button> &buttons)
{
    while (QLayoutItem *item = m_buttons->takeAt(0)) {
        // A click handler may lead back here while the clicked button is still emitting its
        // signal, so the widget is deleted later, from the event loop. The stretch item has no
        // widget.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // takeAt() hands the item over to the caller, and deleting it does not delete its widget.
        delete item;
    }
    // The loop above removed the old stretch too; a new one in front keeps the buttons at the
    // right end.
    m_buttons->addStretch(1);
    QWidget *focus = nullptr;
    for (const UpdateViewLogic::Button &button : buttons) {
        // A busy action gets a disabled spinner in its place and no click connection, so it cannot
        // be triggered again meanwhile.
        if (button.busy) {
            auto *spinner = new BusyIndicator(22, QColor::fromRgba(Theme::kPrimary));
            spinner->setObjectName(objectNameFor(button.action));
            spinner->setEnabled(false);
            m_buttons->addWidget(spinner);
            continue;
        }
        auto *push = new QPushButton(button.label);
        push->setObjectName(objectNameFor(button.action));
        push->setMinimumHeight(38);
        push->setMinimumWidth(80);
        push->setCursor(Qt::PointingHandCursor);
        push->setEnabled(button.enabled);
        Theme::setVariant(push, button.filled ? "primary" : "text");
        // The lambda outlives the loop and possibly the list, so it captures a copy of the action,
        // not the reference to the button description.
        const UpdateViewLogic::Action action = button.action;
        connect(push, &QPushButton::clicked, this, [this, action] { emit actionTriggered(action); });
        m_buttons->addWidget(push);
        // If several buttons are filled and enabled, the last one takes the focus; if none is, the
        // focus is not set here.
        if (button.filled && button.enabled)
            focus = push;
    }
    if (focus)
        focus->setFocus();
}

// Leaves the warning line as it was; a caller that wants it changed or cleared calls setWarning()
// itself.
void UpdateCard::apply(const UpdateViewLogic::DownloadView &view)
{
    setTitle(view.icon, view.iconColor, view.title);
    setClose(view.showClose, view.closeEnabled);
    setProgress(view.showProgress, view.progressValue, view.status, view.statusColor);
    setButtons(view.buttons);
}
