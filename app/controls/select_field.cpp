/*
 * Shows a caption and a value in a painted frame and calls the given function when pressed. The
 * field does not choose a value itself: the callback's owner is expected to pass the result to
 * setValue(). That method derives the label's text, colour, tool tip and accessible description
 * together from the value and the placeholder, so they change in step.
 */
#include "controls/select_field.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SelectField::SelectField(const QString &label, const QString &value, std::function<void()> onTap,
                         const QString &icon, QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_value(new QLabel), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("selectField"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Named by its caption; the value it shows is its description.
    setAccessibleName(label);
    setMinimumHeight(52);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    if (!icon.isEmpty()) {
        auto *i = new QLabel;
        i->setPixmap(MaterialIcon::pixmap(icon, QColor::fromRgba(Theme::kTextMuted), 20));
        row->addWidget(i);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("selectFieldLabel"));
    caption->setFont(Theme::font(11));
    Theme::setTextRole(caption, Theme::TextRole::Secondary);
    texts->addWidget(caption);
    m_value->setObjectName(QStringLiteral("selectFieldValue"));
    m_value->setFont(Theme::font(Theme::kFontBody));
    texts->addWidget(m_value);
    row->addLayout(texts, 1);
    if (trailing) {
        row->addWidget(trailing);
    } else {
        auto *arrow = new QLabel;
        arrow->setPixmap(MaterialIcon::pixmap(u"arrow_drop_down", QColor::fromRgba(Theme::kTextMuted), 22));
        row->addWidget(arrow);
    }
    // Comes last because the elision measures with the font set on m_value above.
    setValue(value);
}

void SelectField::setPlaceholder(const QString &placeholder)
{
    m_placeholderText = placeholder;
    // Applies the new hint at once if the value is blank; otherwise the same value is simply shown
    // again.
    setValue(m_text);
}

void SelectField::setValue(const QString &value)
{
    // Kept as given, since the label may hold only a shortened form or the placeholder.
    m_text = value;
    // A value of spaces alone counts as blank.
    m_placeholder = value.trimmed().isEmpty();
    const QString text = m_placeholder ? m_placeholderText : value;
    // Shortened to the label's width at the time of this call, but to no less than 80 pixels.
    m_value->setText(m_value->fontMetrics().elidedText(text, Qt::ElideRight, std::max(80, m_value->width())));
    // Holds the full value, which shownText() reads back; changing the tool tip elsewhere would
    // change that answer.
    m_value->setToolTip(m_placeholder ? QString() : value);
    setAccessibleDescription(text);
    m_value->setStyleSheet(m_placeholder ? QStringLiteral("color: #8A9099;") : QStringLiteral("color: #1F2329;"));
}

QString SelectField::shownText() const
{
    return m_placeholder ? m_placeholderText : m_value->toolTip();
}

void SelectField::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the field does nothing, so a press can be abandoned by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void SelectField::keyPressEvent(QKeyEvent *event)
{
    // Without a callback the keys go on to the base class, as unhandled ones do.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres a 1-pixel border on whole pixels, which keeps it sharp and
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(QPen(QColor::fromRgba(hasFocus() ? Theme::kPrimary : Theme::kFieldBorder), hasFocus() ? 1.5 : 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
}
