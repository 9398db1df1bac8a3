/*
 * Builds two modal dialogs as coroutines. Each fills a DialogCard, opens it in a ModalOverlay and
 * suspends until the overlay has a result. The button handlers end the overlay, with a value or
 * without one, and the code after the co_await turns the resulting QVariant into the return type.
 * The handlers capture the overlay, so they can be connected only after open().
 */
#include "controls/app_dialogs.h"

#include "config/theme.h"
#include "controls/dialog_card.h"
#include "controls/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *dialogButton(const QString &label, const char *variant, const QString &objectName)
{
    auto *button = new QPushButton(label);
    button->setObjectName(objectName);
    button->setMinimumHeight(38);
    button->setMinimumWidth(80);
    button->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(button, variant);
    return button;
}

} // namespace

// The strings are taken by value, so the coroutine frame owns its copies and does not depend on
// the caller's temporaries.
QCoro::Task<bool> showConfirm(QWidget *context, QString message, QString title)
{
    auto *card = new DialogCard(title);
    auto *text = new QLabel(message);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setWordWrap(true);
    text->setFont(Theme::font(Theme::kFontBody + 1));
    Theme::setTextRole(text, Theme::TextRole::Secondary);
    card->body()->addWidget(text);

    QPushButton *cancel = dialogButton(QStringLiteral("取消"), "text", QStringLiteral("cancelButton"));
    QPushButton *confirm = dialogButton(QStringLiteral("删除"), "danger", QStringLiteral("confirmButton"));
    card->buttons()->addWidget(cancel);
    card->buttons()->addWidget(confirm);

    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    // The overlay is the context object of the connections, so they end with it and no handler can
    // run on a destroyed overlay.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->finish(false); });
    QObject::connect(confirm, &QPushButton::clicked, overlay, [overlay] { overlay->finish(true); });
    // Focus starts on the harmless button, so a stray press of Space does not confirm the
    // deletion.
    cancel->setFocus();

    const QVariant result = co_await overlay->result();
    // An invalid result means the overlay was closed without an answer, which counts as a refusal.
    co_return result.isValid() && result.toBool();
}

QCoro::Task<std::optional<QString>> showTextPrompt(QWidget *context, QString confirmLabel,
                                                   QString hint, QString title, QString initial)
{
    auto *card = new DialogCard(title);
    auto *field = new QLineEdit(initial);
    field->setObjectName(QStringLiteral("promptField"));
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->setMinimumHeight(44);
    field->setClearButtonEnabled(true);
    card->body()->addWidget(field);

    QPushButton *cancel = dialogButton(QStringLiteral("取消"), "text", QStringLiteral("cancelButton"));
    QPushButton *confirm = dialogButton(confirmLabel, "primary", QStringLiteral("confirmButton"));
    card->buttons()->addWidget(cancel);
    card->buttons()->addWidget(confirm);

    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    // Shared by the button and the Return key. " abc " finishes with "abc", while three spaces
    // trim to nothing and leave the overlay open.
    auto submit = [overlay, field] {
        const QString text = field->text().trimmed();
        if (!text.isEmpty())
            overlay->finish(text);
    };
    // Cancelling dismisses the overlay instead of finishing with an empty string, which keeps "no
    // answer" apart from a text; the check after the co_await depends on that.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });
    QObject::connect(confirm, &QPushButton::clicked, overlay, submit);
    QObject::connect(field, &QLineEdit::returnPressed, overlay, submit);
    field->setFocus();
    // Selecting the initial text lets the first keystroke replace it.
    field->selectAll();

    const QVariant result = co_await overlay->result();
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}
