/*
 * Builds three modal cards as coroutines, each of which completes with the user's answer. Each one
 * fills a DialogCard with widgets, hands it to ModalOverlay::open and connects its buttons to the
 * overlay: a choice calls finish() with a value, cancel or close calls dismiss(). The coroutine
 * then waits on overlay->result() and turns the QVariant into its own return type, reading an
 * invalid one as "closed without an answer". The button handlers only capture what they need by
 * value, since they run while the coroutine is suspended.
 */
#include "screens/network/graph_dialogs.h"

#include "config/theme.h"
#include "controls/app_buttons.h"
#include "controls/dialog_card.h"
#include "controls/flow_layout.h"
#include "controls/material_icon.h"
#include "controls/modal_overlay.h"
#include "controls/phone_dialer.h"
#include "services/fire_and_forget.h"
#include "utils/relation_meta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace GraphDialogs {

namespace {

// A label that shows its text as it is (names are never markup).
QLabel *plainLabel(const QString &text, int size, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(size, weight));
    return label;
}

// Redraws the chip from its checked state alone, so it must run again after every change of that
// state. An invalid colour falls back to the primary colour for the tick and the focus border
// only.
void styleChip(QPushButton *chip, const QColor &color)
{
    const bool on = chip->isChecked();
    const QColor tick = color.isValid() ? color : QColor::fromRgba(Theme::kPrimary);
    chip->setIcon(on ? MaterialIcon::icon(u"check", tick, 16) : QIcon());
    // The tinted fill and border are written as #AARRGGBB, because the default QColor::name()
    // drops the alpha and would turn the 15 % and 40 % tints into solid colours.
    chip->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                       " padding: 4px 10px; min-height: 0px; }"
                       "QPushButton:focus { border: 2px solid %4; }")
            .arg(on ? color.name() : QColor::fromRgba(Theme::kTextSecondary).name(),
                 on ? Theme::withOpacity(color.rgba(), 0.15).name(QColor::HexArgb) : QStringLiteral("transparent"),
                 on ? Theme::withOpacity(color.rgba(), 0.4).name(QColor::HexArgb)
                    : QColor::fromRgba(Theme::kFieldBorder).name(),
                 tick.name()));
}

} // namespace

// The overlay is opened before the choices are built because each button's handler captures it. A
// `current` outside 1 to 4 is harmless here: no choice is then ticked or given the focus.
QCoro::Task<std::optional<int>> pickDepth(QWidget *context, int current)
{
    auto *card = new DialogCard(QStringLiteral("图谱深度"));
    card->setObjectName(QStringLiteral("graphDepthDialog"));
    card->setDialogWidth(300);
    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    for (int depth = 1; depth <= 4; ++depth) {
        auto *choice = new QPushButton(QString::number(depth) + QStringLiteral(" 度关系"));
        choice->setObjectName(QStringLiteral("depthChoice%1").arg(depth));
        choice->setCursor(Qt::PointingHandCursor);
        choice->setMinimumHeight(40);
        choice->setLayoutDirection(Qt::RightToLeft); // the tick at the end
        if (depth == current) {
            choice->setIcon(MaterialIcon::icon(u"check", QColor::fromRgba(Theme::kPrimary), 20));
            Theme::setVariant(choice, "outline");
        } else {
            Theme::setVariant(choice, "text");
        }
        // Each pass captures its own copy of depth, so the third button finishes with 3 whatever
        // the loop variable became later. The overlay is also the connection's context, which ends
        // the connection when the overlay is destroyed.
        QObject::connect(choice, &QPushButton::clicked, overlay, [overlay, depth] { overlay->finish(depth); });
        card->body()->addWidget(choice);
        if (depth == current)
            choice->setFocus();
    }
    auto *cancel = AppButtons::variant(QStringLiteral("取消"), "text", QStringLiteral("cancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });
    card->buttons()->addWidget(cancel);
    // From here on only the result is used, not the card or the context widget.
    const QVariant result = co_await overlay->result();
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toInt();
}

// `choices` is taken by value because it is read again after the co_await, when a reference to the
// caller's list might no longer be valid.
QCoro::Task<std::optional<GraphModel::TypeFilter>> pickTypeFilter(QWidget *context, QStringList choices,
                                                                  GraphModel::TypeFilter current)
{
    auto *card = new DialogCard(QStringLiteral("关系类型筛选"));
    card->setObjectName(QStringLiteral("graphFilterDialog"));
    card->setDialogWidth(320);
    auto *chipsBox = new QWidget;
    auto *flow = new FlowLayout(chipsBox, 8, 8);
    QList<QPushButton *> chips;
    for (const QString &value : choices) {
        auto *chip = new QPushButton;
        chip->setText(relationEdgeLabel(value));
        chip->setObjectName(QStringLiteral("filterChip_") + value);
        // The handler of the apply button reads the raw value back from this property, as the
        // chip's text is a label made from it.
        chip->setProperty("edgeValue", value);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        // No filter checks every chip. A filter holding only the first of three choices checks
        // that one chip, and a filter that is set but empty checks none.
        chip->setChecked(!current || current->contains(value));
        const QColor color = relationEdgeColor(value);
        // The first styling is done by hand: setChecked() ran before the toggled signal was
        // connected, so no handler has styled the chip yet.
        styleChip(chip, color);
        QObject::connect(chip, &QPushButton::toggled, chip, [chip, color] { styleChip(chip, color); });
        flow->addWidget(chip);
        chips << chip;
    }
    card->body()->addWidget(chipsBox);

    auto *cancel = AppButtons::variant(QStringLiteral("取消"), "text", QStringLiteral("cancelButton"));
    auto *apply = AppButtons::variant(QStringLiteral("筛选"), "primary", QStringLiteral("applyFilterButton"));
    card->buttons()->addWidget(cancel);
    card->buttons()->addWidget(apply);
    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });
    // The selection is collected at the click, in the order of the choices. With nothing checked
    // it finishes with an empty list, which is still a valid QVariant and so stays distinct from a
    // cancel.
    QObject::connect(apply, &QPushButton::clicked, overlay, [overlay, chips] {
        QStringList selected;
        for (QPushButton *chip : chips) {
            if (chip->isChecked())
                selected << chip->property("edgeValue").toString();
        }
        overlay->finish(selected);
    });
    if (!chips.isEmpty())
        chips.first()->setFocus();
    const QVariant result = co_await overlay->result();
    if (!result.isValid())
        co_return std::nullopt;
    const QStringList selected = result.toStringList();
    // The full choice list goes along with the selected set, so that the selection can be judged
    // against everything that was on offer.
    co_return GraphModel::filterFromSelection(choices, QSet<QString>(selected.begin(), selected.end()));
}

// Rows appear only for values that are not empty. The node is a copy held by the coroutine, which
// keeps the `data` reference below valid for as long as the card is being built.
QCoro::Task<bool> showNodeCard(QWidget *context, GraphModel::Node node)
{
    auto *card = new DialogCard(node.isMe ? QStringLiteral("我") : node.name);
    card->setObjectName(QStringLiteral("graphNodeCard"));
    card->setDialogWidth(340);
    // Returns the row's layout so that the caller can append a widget. The text takes all the
    // stretch, which pushes an appended widget such as the call button to the far end.
    const auto addRow = [card](const QString &icon, const QString &label, const QString &value,
                               const QString &name) -> QHBoxLayout * {
        auto *row = new QWidget;
        row->setObjectName(name);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(8);
        auto *mark = new QLabel;
        mark->setPixmap(MaterialIcon::pixmap(icon, QColor::fromRgba(Theme::kTextMuted), 18, row->devicePixelRatioF()));
        h->addWidget(mark);
        auto *text = plainLabel(label + QStringLiteral(": ") + value, Theme::kFontBody);
        text->setObjectName(name + QStringLiteral("Text"));
        text->setWordWrap(true);
        Theme::setTextRole(text, Theme::TextRole::Secondary);
        h->addWidget(text, 1);
        card->body()->addWidget(row);
        return h;
    };
    // A missing company and an empty one are treated alike: neither gets a row.
    const QString company = node.company.value_or(QString());
    if (!node.isMe && !company.isEmpty())
        addRow(QStringLiteral("business"), QStringLiteral("公司"), company, QStringLiteral("cardCompany"));
    const Json &data = node.data;
    // The key is read only after checking that the data is an object and contains it; otherwise
    // the phone stays empty and both the row and its call button are left out.
    const QString phone = data.is_object() && data.contains("phone") ? jStr(data["phone"]) : QString();
    if (!phone.isEmpty()) {
        QHBoxLayout *row = addRow(QStringLiteral("phone"), QStringLiteral("电话"), phone, QStringLiteral("cardPhone"));
        auto *call = new QToolButton;
        call->setObjectName(QStringLiteral("cardCallButton"));
        call->setIcon(MaterialIcon::icon(u"call", QColor::fromRgba(Theme::kSuccess), 18));
        call->setToolTip(QStringLiteral("拨打"));
        call->setAccessibleName(QStringLiteral("拨打"));
        call->setAutoRaise(true);
        call->setCursor(Qt::PointingHandCursor);
        // Dialling is started detached, so the click returns at once, and this handler does not
        // finish the overlay. The phone is captured by value for use at click time.
        QObject::connect(call, &QToolButton::clicked, card, [card, phone] {
            startDetached(PhoneDialer::dial(card, phone), "graph node card: dial");
        });
        row->addWidget(call);
    }
    if (const QString score = GraphModel::scoreText(data); !score.isEmpty())
        addRow(QStringLiteral("star_outline"), QStringLiteral("价值分"), score, QStringLiteral("cardScore"));
    if (const QString distance = GraphModel::distanceText(data); !distance.isEmpty())
        addRow(QStringLiteral("hub"), QStringLiteral("关系度"), distance, QStringLiteral("cardDistance"));

    auto *close = AppButtons::variant(QStringLiteral("关闭"), "text", QStringLiteral("closeButton"));
    card->buttons()->addWidget(close);
    // Stays null on my own card, so the connection below is guarded and the initial focus goes to
    // the close button instead.
    QPushButton *details = nullptr;
    if (!node.isMe) {
        details = AppButtons::variant(QStringLiteral("查看详情"), "primary", QStringLiteral("detailsButton"));
        card->buttons()->addWidget(details);
    }
    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    QObject::connect(close, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });
    if (details)
        QObject::connect(details, &QPushButton::clicked, overlay, [overlay] { overlay->finish(true); });
    (details ? static_cast<QWidget *>(details) : close)->setFocus();
    const QVariant result = co_await overlay->result();
    // Only the details button finishes with true; closing gives an invalid result and therefore
    // false.
    co_return result.isValid() && result.toBool();
}

} // namespace GraphDialogs
