/*
 * Stacks an icon disc, a title and the optional message and button in one column, all built in the
 * constructor. Empty strings decide which optional parts exist, and a click on the button runs the
 * callback given by the caller.
 */
#include "controls/empty_state.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Paints the icon over a filled disc. The fixed size keeps the layout from stretching it, so the
// ellipse drawn into its rectangle stays a circle.
class IconCircle : public QWidget {
public:
    explicit IconCircle(const QString &icon)
        : m_icon(icon)
    {
        setFixedSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(Theme::kPrimaryPale));
        p.drawEllipse(rect());
        MaterialIcon::paint(p, rect(), m_icon, QColor::fromRgba(Theme::kPrimary), 32);
    }

private:
    QString m_icon;
};

} // namespace

EmptyState::EmptyState(const QString &icon, const QString &title, const QString &message,
                       const QString &actionLabel, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    // Together with the equal stretch at the end, this shares out the spare height and keeps the
    // column vertically centred.
    layout->addStretch(1);
    layout->addWidget(new IconCircle(icon), 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("emptyTitle"));
    heading->setFont(Theme::font(Theme::kFontTitle, QFont::Bold));
    Theme::setTextRole(heading, Theme::TextRole::Primary);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    // The spacing belongs to the optional part, so leaving out the message leaves no gap behind.
    if (!message.isEmpty()) {
        layout->addSpacing(8);
        auto *text = new QLabel(message);
        text->setObjectName(QStringLiteral("emptyMessage"));
        text->setFont(Theme::font(13));
        Theme::setTextRole(text, Theme::TextRole::Muted);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
    }

    // Without a label `m_button` keeps its null default, even when an action is passed, so users
    // of actionButton() must check it.
    if (!actionLabel.isEmpty()) {
        layout->addSpacing(20);
        m_button = new QPushButton(actionLabel);
        m_button->setObjectName(QStringLiteral("emptyAction"));
        m_button->setMinimumHeight(40);
        m_button->setCursor(Qt::PointingHandCursor);
        Theme::setVariant(m_button, "primary");
        m_button->setEnabled(bool(action));
        // Calling an empty std::function throws, so the click is connected only when there is
        // something to run. The lambda keeps its own copy, as the parameter is gone once the
        // constructor returns.
        if (action)
            connect(m_button, &QPushButton::clicked, this, [action] { action(); });
        layout->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
}
