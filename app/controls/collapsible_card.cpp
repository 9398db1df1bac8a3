/*
 * Stacks a header button over a body widget and hides or shows the body when the header is
 * clicked. Callers fill the body through its layout, so its content survives folding. The busy
 * mark in the header is independent of whether the card is open.
 */
#include "controls/collapsible_card.h"

#include "config/theme.h"
#include "controls/busy_indicator.h"
#include "controls/material_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

// The content layout is built on the body widget, so the body must stay declared before it in the
// class.
CollapsibleCard::CollapsibleCard(const QString &icon, const QString &title, bool expanded, QWidget *parent)
    : QWidget(parent)
    , m_body(new QWidget)
    , m_content(new QVBoxLayout(m_body))
    , m_header(new QToolButton)
    , m_arrow(new QLabel)
    , m_busy(new BusyIndicator(16))
    , m_expanded(expanded)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 6, 16, 12);
    column->setSpacing(6);
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(MaterialIcon::pixmap(icon, QColor::fromRgba(Theme::kPrimary), 20));
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("collapsibleTitle"));
    titleLabel->setFont(Theme::font(Theme::kFontSubtitle, QFont::Bold));
    headerRow->addWidget(iconLabel);
    headerRow->addWidget(titleLabel, 1);
    headerRow->addWidget(m_busy);
    headerRow->addWidget(m_arrow);
    m_header->setObjectName(QStringLiteral("collapsibleHeader"));
    // The title is in a child label and the button itself has no text, so screen readers need the
    // name set here.
    m_header->setAccessibleName(title);
    m_header->setLayout(headerRow);
    m_header->setMinimumHeight(40);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    column->addWidget(m_header);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(8);
    column->addWidget(m_body);
    // Hidden explicitly, or it would appear together with the card.
    m_busy->setVisible(false);
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    setExpanded(expanded);
}

void CollapsibleCard::setExpanded(bool expanded)
{
    // There is no early return for an unchanged value: the constructor has already set the member
    // when it calls this, and still needs the body and arrow brought into line.
    m_expanded = expanded;
    m_body->setVisible(expanded);
    m_arrow->setPixmap(MaterialIcon::pixmap(expanded ? u"expand_less" : u"expand_more",
                                            QColor::fromRgba(Theme::kTextMuted), 20));
}

void CollapsibleCard::setBusy(bool busy) { m_busy->setVisible(busy); }
// isHidden() tells whether the mark itself was switched off. isVisible() would also be false for a
// busy card on a page that is not showing.
bool CollapsibleCard::isBusy() const { return !m_busy->isHidden(); }

void CollapsibleCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-point inset centres the one-point border on whole pixels and keeps it inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, Qt::white);
    p.setPen(QColor::fromRgba(Theme::kBorder));
    p.drawPath(path);
}
