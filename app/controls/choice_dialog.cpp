/*
 * Builds a card with a message and two buttons, opens it in an overlay, and suspends the caller
 * until the overlay has a result. Either button ends the overlay with its own answer, which is
 * turned into a bool.
 */
#include "controls/choice_dialog.h"

#include "config/theme.h"
#include "controls/dialog_card.h"
#include "controls/icon_label.h"
#include "controls/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The spec is taken by value, so the coroutine has its own copy of the texts.
QCoro::Task<bool> showChoiceDialog(QWidget *context, ChoiceDialogSpec spec)
{
    auto *card = new DialogCard(spec.title);
    card->setObjectName(QStringLiteral("choiceDialog"));
    if (!spec.icon.isEmpty()) {
        // An unset colour falls back to the error colour, even when the confirm button is not the
        // red one.
        auto *symbol = new IconLabel(spec.icon, spec.iconColor.isValid() ? spec.iconColor
                                                                         : QColor::fromRgba(Theme::kError), 40);
        symbol->setObjectName(QStringLiteral("dialogSymbol"));
        card->body()->addWidget(symbol, 0, Qt::AlignLeft);
    }
    auto *text = new QLabel(spec.message);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setWordWrap(true);
    // Markup in the message, such as a name containing <b>, is shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setFont(Theme::font(Theme::kFontBody + 1));
    text->setStyleSheet(QStringLiteral("color: #5F6670;"));
    card->body()->addWidget(text);

    auto *cancel = new QPushButton(spec.cancelLabel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *confirm = new QPushButton(spec.confirmLabel);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    for (QPushButton *button : {cancel, confirm}) {
        button->setMinimumHeight(38);
        button->setMinimumWidth(80);
        button->setCursor(Qt::PointingHandCursor);
    }
    Theme::setVariant(cancel, "text");
    Theme::setVariant(confirm, spec.danger ? "danger" : "primary");
    card->buttons()->addWidget(cancel);
    card->buttons()->addWidget(confirm);

    // Opened before the connections, because both handlers capture the overlay and also use it as
    // their context.
    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->finish(false); });
    QObject::connect(confirm, &QPushButton::clicked, overlay, [overlay] { overlay->finish(true); });
    // Pressing Space straight away therefore cancels rather than confirms.
    cancel->setFocus();

    const QVariant result = co_await overlay->result();
    // A dialog ended without an answer has an invalid result and counts as false.
    co_return result.isValid() && result.toBool();
}
