/*
 * Lays out a heading row above a stretching body and paints the sheet's background itself. Callers
 * fill the sheet through actions() and body(); both layouts belong to the widget once they are
 * added to its column.
 */
#include "controls/sheet_frame.h"

#include "config/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SheetFrame::SheetFrame(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title))
    , m_actions(new QHBoxLayout)
    , m_body(new QVBoxLayout)
{
    setMinimumHeight(420);
    auto *column = new QVBoxLayout(this);
    // The top margin leaves room for the grab handle, which is painted rather than laid out and
    // covers y 10 to 14.
    column->setContentsMargins(0, 22, 0, 8);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(20, 0, 12, 0);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    // Markup in a title is shown as typed, not interpreted.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::font(Theme::kFontHeadline, QFont::Bold));
    Theme::setTextRole(m_title, Theme::TextRole::Primary);
    head->addWidget(m_title, 1);
    m_actions->setSpacing(4);
    head->addLayout(m_actions);
    column->addLayout(head);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    column->addLayout(m_body, 1);
}

void SheetFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = Theme::kSheetRadius;
    QPainterPath path;
    const QRectF box = QRectF(rect());
    // Runs clockwise from the bottom left, leaving the bottom corners square. Qt counts arc angles
    // anticlockwise from three o'clock, hence the negative sweeps: 180 to 90 on the left, then 90
    // to 0 on the right.
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + r);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    p.fillPath(path, QColor::fromRgba(Theme::kSurface));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(Theme::kFieldBorder));
    p.drawRoundedRect(QRectF(box.center().x() - 20, 10, 40, 4), 2, 2);
}
