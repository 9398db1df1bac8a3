/*
 * Lays out and paints a white panel with a title row and a body, to be shown at the bottom edge of
 * its parent. Its height comes from its content while the share is 0, otherwise from the share of
 * the parent's height. A drag on the head turns pointer movement into a new share, which is
 * clamped and applied as geometry. Closing goes through the overlay, whose result the awaiting
 * caller of show() receives.
 */
#include "controls/bottom_sheet.h"

#include "config/theme.h"
#include "controls/material_icon.h"
#include "controls/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kHeadHeight = 56; // handle and title: where a drag resizes
}

BottomSheet::BottomSheet(const QString &title, bool closeButton, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title))
    , m_actions(new QHBoxLayout)
    , m_body(new QVBoxLayout)
{
    setObjectName(QStringLiteral("bottomSheet"));
    // The widgets and layouts made without a parent are adopted through this column, which is
    // installed on the sheet.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 12);
    column->setSpacing(8);
    auto *handle = new QWidget;
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #DDE1E6; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(20, 0, 12, 0);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::font(Theme::kFontHeadline, QFont::Bold));
    Theme::setTextRole(m_title, Theme::TextRole::Primary);
    head->addWidget(m_title, 1);
    m_actions->setSpacing(4);
    head->addLayout(m_actions);
    if (closeButton) {
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("sheetClose"));
        close->setIcon(MaterialIcon::icon(u"close", QColor::fromRgba(Theme::kTextSecondary), 22));
        close->setToolTip(QStringLiteral("关闭"));
        close->setAccessibleName(QStringLiteral("关闭"));
        close->setAutoRaise(true);
        close->setCursor(Qt::PointingHandCursor);
        connect(close, &QToolButton::clicked, this, [this] { finish(); });
        head->addWidget(close);
    }
    column->addLayout(head);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body, 1);
}

void BottomSheet::setTitle(const QString &title)
{
    m_title->setText(title);
}

int BottomSheet::windowHeight() const
{
    // 800 stands in until the sheet has a parent, so that a size hint can be given before it is
    // opened.
    return parentWidget() ? parentWidget()->height() : 800;
}

void BottomSheet::setHeightShare(double share, double min, double max)
{
    m_min = min;
    m_max = max;
    // Needs min <= max, as std::clamp requires. A share of 0.95 with bounds 0.3 and 0.9 becomes
    // 0.9. Equal bounds fix the height, since a drag then never starts.
    m_share = std::clamp(share, min, max);
    updateGeometry();
}

void BottomSheet::resizeToShare(double share)
{
    m_share = std::clamp(share, m_min, m_max);
    if (!parentWidget())
        return;
    const int h = int(windowHeight() * m_share);
    // The bottom edge stays on the parent's: at share 0.5 in a window 800 high, the sheet is 400
    // high and starts at y 400. Without a parent only the share is kept, for sizeHint().
    setGeometry(x(), parentWidget()->height() - h, width(), h);
}

QSize BottomSheet::sizeHint() const
{
    if (m_share > 0)
        return {480, int(windowHeight() * m_share)};
    return QWidget::sizeHint();
}

void BottomSheet::finish(const QVariant &result)
{
    // Sent before the overlay is told, so listeners run while the sheet is still open. Outside an
    // overlay this signal is all that happens.
    emit closing();
    if (ModalOverlay *overlay = ModalOverlay::of(this))
        overlay->finish(result);
}

QCoro::Task<QVariant> BottomSheet::show(QWidget *context, BottomSheet *sheet)
{
    ModalOverlay *overlay = ModalOverlay::open(context, sheet, ModalOverlay::Placement::Sheet);
    // Passes on an end that did not begin with the sheet's own finish(). With the sheet as
    // context, the connection goes when the sheet does.
    QObject::connect(overlay, &ModalOverlay::finished, sheet, [sheet] { emit sheet->closing(); });
    const QVariant result = co_await overlay->result();
    co_return result;
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    const double radius = Theme::kSheetRadius;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    // Angles count counter-clockwise from three o'clock, so 180 with a sweep of -90 runs from the
    // left side up to the top. Only the top corners are rounded; the lower edge is drawn one unit
    // past the widget to leave no soft line there.
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, Qt::white);
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    if (m_share > 0 && m_min < m_max && event->button() == Qt::LeftButton
        && event->position().y() < kHeadHeight) {
        m_dragging = true;
        // Global coordinates are needed because the sheet's own top edge moves during the drag,
        // which would shift local ones.
        m_pressY = event->globalPosition().toPoint().y();
        m_pressShare = m_share;
        return;
    }
    QWidget::mousePressEvent(event);
}

void BottomSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    const int dy = event->globalPosition().toPoint().y() - m_pressY;
    // Measured from the press, not from the last move, so rounding does not add up. Moving up 80
    // in a window 800 high gives dy -80 and adds 0.1 to the share.
    resizeToShare(m_pressShare - double(dy) / std::max(1, windowHeight()));
}

void BottomSheet::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
}
