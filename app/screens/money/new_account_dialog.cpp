/*
 * Builds a modal card with a name field, a kind field and a person field, then suspends until the
 * overlay closes. The field callbacks write into one shared State, and submit reads that State
 * together with the name's text. The answer crosses the overlay as JSON text and is parsed again
 * after the wait. A dismissed overlay gives an empty optional instead.
 */
#include "screens/money/new_account_dialog.h"

#include "config/theme.h"
#include "controls/account_type_field.h"
#include "controls/dialog_card.h"
#include "controls/modal_overlay.h"
#include "controls/person_select_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace NewAccountDialog {

QCoro::Task<std::optional<Json>> ask(AppContext &app, QWidget *context, QStringList typeOptions)
{
    struct State {
        QString type = QStringLiteral("cash");
        QString personId;
    };
    // Shared because the field callbacks and submit each hold a copy, so the State lives as long
    // as any of them can still be called.
    auto state = std::make_shared<State>();

    auto *card = new DialogCard(QStringLiteral("新增账户"));
    card->setObjectName(QStringLiteral("newAccountDialog"));
    auto *nameLabel = new QLabel(QStringLiteral("账户名称"));
    Theme::setTextRole(nameLabel, Theme::TextRole::Secondary);
    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("newAccountName"));
    name->setPlaceholderText(QStringLiteral("如：招商银行"));
    name->setAccessibleName(QStringLiteral("账户名称"));
    name->setMinimumHeight(44);
    card->body()->addWidget(nameLabel);
    card->body()->addWidget(name);

    // Built before the kind field, whose callback captures this pointer, and added to the card
    // after it, so it appears below.
    auto *person = new PersonSelectField(app, QString(), [state](const QString &id) { state->personId = id; });
    person->setObjectName(QStringLiteral("newAccountPerson"));
    // Hidden at the start because the State begins as "cash"; the kind callback shows it for
    // "iou".
    person->setVisible(false);
    auto *type = new AccountTypeField(state->type, typeOptions, [state, person](const QString &value) {
        state->type = value;
        const bool iou = value == QLatin1String("iou");
        if (!iou)
            state->personId.clear();
        person->setVisible(iou);
    });
    card->body()->addWidget(type);
    card->body()->addWidget(person);

    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    Theme::setVariant(cancel, "text");
    auto *create = new QPushButton(QStringLiteral("创建"));
    create->setObjectName(QStringLiteral("confirmButton"));
    Theme::setVariant(create, "primary");
    for (QPushButton *b : {cancel, create}) {
        b->setMinimumSize(80, 38);
        b->setCursor(Qt::PointingHandCursor);
        card->buttons()->addWidget(b);
    }

    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    // Runs for the button and for Return alike. A name of blanks alone trims to empty and leaves
    // the dialog open.
    const auto submit = [overlay, name, state] {
        const QString text = name->text().trimmed();
        if (text.isEmpty())
            return;
        Json result = Json::object();
        result["name"] = text.toStdString();
        result["account_type"] = state->type.toStdString();
        result["person_id"] = state->personId.isEmpty() ? Json(nullptr) : Json(state->personId.toStdString());
        // The overlay hands back a QVariant, so the object travels as text.
        overlay->finish(QString::fromStdString(result.dump()));
    };
    // With the overlay as context object, these connections end when it is destroyed, and the
    // lambdas cannot run with a dead pointer to it.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });
    QObject::connect(create, &QPushButton::clicked, overlay, submit);
    QObject::connect(name, &QLineEdit::returnPressed, overlay, submit);
    name->setFocus();

    const QVariant result = co_await overlay->result();
    // An invalid QVariant means that no answer was given, while submit passes a string, which is
    // valid.
    if (!result.isValid())
        co_return std::nullopt;
    co_return Json::parse(result.toString().toStdString());
}

} // namespace NewAccountDialog
