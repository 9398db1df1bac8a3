/*
 * Builds a list panel for a modal overlay from JSON device records. The constructor sets up the
 * fixed frame (title, close button, scroll area) once; rebuild() then derives the title, the rows
 * and the id-to-button map from m_devices, so a change to the list has to be followed by it. A
 * press on a row's button leaves as a signal with the id and title, and the answer comes back
 * through setDeactivating() or removeDevice(), both addressed by id.
 */
#include "screens/profile/devices_sheet.h"

#include "config/theme.h"
#include "controls/icon_label.h"
#include "controls/modal_overlay.h"
#include "controls/material_icon.h"
#include "utils/device_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 64;

// Gives an empty text for a record that is not an object or has no id. buildRow() never takes such
// a record for the current device.
QString idOf(const Json &device)
{
    return device.is_object() && device.contains("id") ? jStr(device["id"]) : QString();
}

// The platform symbol on a circle tinted with its colour.
class PlatformBadge : public QWidget {
public:
    explicit PlatformBadge(const DeviceText::PlatformLook &look) : m_look(look) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(m_look.color.rgba(), 0.12));
        p.drawEllipse(rect());
        MaterialIcon::paint(p, rect(), m_look.icon, m_look.color, 22);
    }

private:
    DeviceText::PlatformLook m_look;
};

} // namespace

DevicesSheet::DevicesSheet(QList<Json> devices, QString currentDeviceId, QWidget *parent)
    : QFrame(parent)
    , m_devices(std::move(devices))
    , m_currentId(std::move(currentDeviceId))
{
    setObjectName(QStringLiteral("devicesSheet"));
    setAccessibleName(QStringLiteral("登录设备"));
    setStyleSheet(QStringLiteral("QFrame#devicesSheet { background: white; border-top-left-radius: %1px;"
                                 " border-top-right-radius: %1px; }")
                      .arg(Theme::kSheetRadius));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(10);

    auto *head = new QHBoxLayout;
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setFont(Theme::font(Theme::kFontHeadline, QFont::DemiBold));
    head->addWidget(m_title, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setIcon(MaterialIcon::icon(u"close", QColor::fromRgba(Theme::kTextMuted), 20));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    // The overlay is looked up at the click, not during construction, because the sheet may be
    // placed into one only after it is built. Outside an overlay the button does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (ModalOverlay *overlay = ModalOverlay::of(this))
            overlay->dismiss();
    });
    head->addWidget(close);
    layout->addLayout(head);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("devicesScroll"));
    scroll->setAccessibleName(QStringLiteral("设备列表"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("devicesList"));
    list->setStyleSheet(QStringLiteral("#devicesList { background: white; }"));
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    rebuild();
}

QString DevicesSheet::title() const
{
    return m_title->text();
}

// Adds up the top margin, the head, the gap below it, the rows with one extra pixel each, and room
// at the bottom. Three devices give 18 + 34 + 10 + 3 * 65 + 24 = 281. An empty list counts as one
// row, for the placeholder label, and gives 151.
QSize DevicesSheet::sizeHint() const
{
    const int rows = std::max<int>(1, int(m_devices.size()));
    return {560, 18 + 34 + 10 + rows * (kRowHeight + 1) + 24};
}

void DevicesSheet::rebuild()
{
    m_title->setText(QStringLiteral("登录设备（%1）").arg(m_devices.size()));
    // The map holds plain pointers to the buttons of the old rows, so it is cleared before those
    // rows go.
    m_buttons.clear();
    // Empties the layout, the trailing stretch included. Deleting a layout item does not delete
    // its widget, so the widget goes separately, and through deleteLater() because removeDevice()
    // may be called from a slot of deactivateRequested, while the pressed button is still emitting
    // clicked.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_devices.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("暂无设备记录"));
        empty->setObjectName(QStringLiteral("devicesEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(kRowHeight);
        empty->setFont(Theme::font(Theme::kFontBody));
        empty->setStyleSheet(QStringLiteral("color: #8A9099;"));
        m_rows->addWidget(empty);
    }
    for (const Json &device : m_devices)
        m_rows->addWidget(buildRow(device));
    m_rows->addStretch(1);
    updateGeometry();
}

QWidget *DevicesSheet::buildRow(const Json &device)
{
    const QString id = idOf(device);
    const QString title = DeviceText::title(device);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("deviceRow"));
    row->setFixedHeight(kRowHeight);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 8);
    h->setSpacing(12);
    h->addWidget(new PlatformBadge(DeviceText::platformLook(
        device.is_object() && device.contains("device_type") ? jStr(device["device_type"]) : QString())));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(title);
    name->setObjectName(QStringLiteral("deviceTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(Theme::font(Theme::kFontSubtitle, QFont::Medium));
    name->setStyleSheet(QStringLiteral("color: #1F2329;"));
    name->setMinimumWidth(40);
    // The Ignored policy keeps a long title from widening the row, which could not be scrolled
    // sideways. The title takes the width that is left, down to 40 pixels.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *time = new QLabel(DeviceText::timeLine(device));
    time->setObjectName(QStringLiteral("deviceTime"));
    time->setTextFormat(Qt::PlainText);
    time->setFont(Theme::font(Theme::kFontCaption));
    time->setStyleSheet(QStringLiteral("color: #8A9099;"));
    texts->addWidget(name);
    texts->addWidget(time);
    h->addLayout(texts, 1);

    // Without the empty check, a record without an id would pass for the current device whenever
    // m_currentId is empty too.
    if (!id.isEmpty() && id == m_currentId) {
        auto *badge = new QLabel(QStringLiteral("当前"));
        badge->setObjectName(QStringLiteral("currentBadge"));
        badge->setFont(Theme::font(Theme::kFontSmall, QFont::DemiBold));
        badge->setStyleSheet(QStringLiteral("color: #4A90D9; background: #E8F1FB; border-radius: 10px; padding: 3px 10px;"));
        h->addWidget(badge);
    } else {
        auto *button = new QPushButton(QStringLiteral("注销"));
        button->setObjectName(QStringLiteral("deactivateButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: #E53935; background: transparent; border: 1px solid #E53935;"
            " border-radius: 8px; padding: 4px 14px; }"
            "QPushButton:hover { background: rgba(229, 57, 53, 0.08); }"
            "QPushButton:focus { border-width: 2px; }"
            "QPushButton:disabled { color: #E8A09E; border-color: #F0C4C3; }"));
        // The id and title are captured by value, since `device` refers into m_devices, whose
        // entries can move when another one is removed.
        connect(button, &QPushButton::clicked, this, [this, id, title] { emit deactivateRequested(id, title); });
        m_buttons.insert(id, button);
        h->addWidget(button);
    }
    return row;
}

void DevicesSheet::setDeactivating(const QString &id, bool running)
{
    // An id without a button, such as the current device's or one already removed, yields a null
    // pointer and nothing happens.
    if (QPushButton *button = m_buttons.value(id))
        button->setEnabled(!running);
}

void DevicesSheet::removeDevice(const QString &id)
{
    const auto before = m_devices.size();
    // Drops every record with this id, so duplicates go together. The rows are rebuilt only when
    // something was removed.
    m_devices.removeIf([&id](const Json &device) { return idOf(device) == id; });
    if (m_devices.size() != before)
        rebuild();
}
