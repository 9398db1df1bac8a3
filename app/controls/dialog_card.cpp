/*
 * Lays out a heading, an initially empty body and a button row in a styled frame with a drop
 * shadow. Callers fill the body and the row through the accessors, and sizeHint() reports the
 * width the card asks for.
 */
#include "controls/dialog_card.h"

#include "config/theme.h"

#include <algorithm>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DialogCard::DialogCard(const QString &title, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("dialogCard"));
    setAccessibleName(title);
    // Chosen by class, so a dialog that names itself for tests keeps its card.
    setStyleSheet(QStringLiteral("DialogCard { background: white; border-radius: %1px; }")
                      .arg(Theme::kDialogRadius));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 50));
    setGraphicsEffect(shadow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(0);

    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setTextFormat(Qt::PlainText); // titles carry names
    heading->setFont(Theme::font(Theme::kFontHeadline, QFont::DemiBold));
    Theme::setTextRole(heading, Theme::TextRole::Primary);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    layout->addSpacing(14);

    m_body = new QVBoxLayout;
    m_body->setSpacing(8);
    layout->addLayout(m_body);
    layout->addSpacing(22);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // The stretch is the first item, so buttons appended later are pushed to the right end in the
    // order they are added.
    m_buttons->addStretch(1);
    layout->addLayout(m_buttons);
}

void DialogCard::setDialogWidth(int width)
{
    // Kept as well as fixed, because sizeHint() has to return the same width; zero means that no
    // width was set.
    m_width = width;
    setFixedWidth(width);
}

QSize DialogCard::sizeHint() const
{
    const QSize base = QFrame::sizeHint();
    if (m_width > 0)
        return {m_width, base.height()};
    // Without a set width, a natural width of 300 is raised to 380 and one of 450 stays. A set
    // width of 320 returns above, so it may go below this minimum.
    return {std::max(base.width(), 380), base.height()};
}
