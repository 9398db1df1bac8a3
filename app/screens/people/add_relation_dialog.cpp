/*
 * Builds the form for one relation and reports the choice by signal, without saving or closing
 * anything itself. The person box holds each candidate's name as text and the id as data, so the
 * confirm handler turns the typed text back into an id through chosenPersonId() before it emits. A
 * separate coroutine shows the notice used when there is nobody to relate.
 */
#include "screens/people/add_relation_dialog.h"

#include "config/theme.h"
#include "controls/app_buttons.h"
#include "controls/app_labels.h"
#include "controls/app_toast.h"
#include "controls/drop_down_box.h"
#include "controls/material_icon.h"
#include "controls/modal_overlay.h"
#include "utils/relation_types.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AddRelationDialog::AddRelationDialog(const QList<Person> &candidates, const QStringList &types, QWidget *parent)
    : DialogCard(QStringLiteral("添加关系"), parent)
{
    setDialogWidth(340);
    setObjectName(QStringLiteral("addRelationDialog"));
    QLabel *personCaption = AppLabels::caption(QStringLiteral("关联人"));
    body()->addWidget(personCaption);
    m_person = new DropDownBox;
    personCaption->setBuddy(m_person);
    m_person->setObjectName(QStringLiteral("relationPersonCombo"));
    // Must come before the completer() and lineEdit() calls below: a combo box that is not
    // editable has neither. NoInsert keeps Enter from adding the typed text as an item, which
    // would then match as a person without an id.
    m_person->setEditable(true);
    m_person->setInsertPolicy(QComboBox::NoInsert);
    m_person->setMinimumHeight(40);
    for (const Person &p : candidates)
        m_person->addItem(p.name(), p.id());
    // Matches anywhere in the name, so typing "三" also offers "张三"; the default would match only
    // the beginning.
    m_person->completer()->setFilterMode(Qt::MatchContains);
    m_person->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_person->setCurrentIndex(0);
    m_person->lineEdit()->setAccessibleName(personCaption->text());
    body()->addWidget(m_person);
    QLabel *typeCaption = AppLabels::caption(QStringLiteral("关系类型"));
    body()->addWidget(typeCaption);
    m_type = new DropDownBox;
    typeCaption->setBuddy(m_type);
    m_type->setObjectName(QStringLiteral("relationTypeCombo"));
    m_type->setMinimumHeight(40);
    m_type->addItems(types);
    // Prefers "朋友" when the user's types include it, else takes the first: with {"家人", "朋友"} the
    // index is 1.
    m_type->setCurrentIndex(types.contains(QStringLiteral("朋友")) ? int(types.indexOf(QStringLiteral("朋友"))) : 0);
    body()->addWidget(m_type);
    QLabel *labelCaption = AppLabels::caption(QStringLiteral("关系标签（可选）"));
    body()->addWidget(labelCaption);
    m_label = new QLineEdit;
    labelCaption->setBuddy(m_label);
    m_label->setObjectName(QStringLiteral("relationLabelField"));
    m_label->setPlaceholderText(QStringLiteral("如：表哥、大学室友、导师"));
    m_label->setMinimumHeight(40);
    body()->addWidget(m_label);
    m_cancel = AppButtons::variant(QStringLiteral("取消"), "text", QStringLiteral("cancelButton"));
    m_confirm = AppButtons::variant(QStringLiteral("添加"), "primary", QStringLiteral("confirmButton"));
    buttons()->addWidget(m_cancel);
    buttons()->addWidget(m_confirm);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // There is no overlay when the card is not shown inside one; then the button does nothing.
        if (ModalOverlay *overlay = ModalOverlay::of(this))
            overlay->dismiss();
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        const QString related = chosenPersonId();
        if (related.isEmpty()) {
            showAppToast(this, QStringLiteral("请选择关联人"), {.error = true});
            return;
        }
        emit chosen(related, relationType(), relationLabel());
    });
}

QString AddRelationDialog::chosenPersonId() const
{
    // Goes by the text, not by currentIndex(), which can still point at the earlier pick while the
    // user is typing. The whole name must match, case included: "张" does not find "张三" and gives
    // an empty id.
    const int exact = m_person->findText(m_person->currentText());
    return exact >= 0 ? m_person->itemData(exact).toString() : QString();
}

QString AddRelationDialog::relationType() const { return m_type->currentText(); }

QString AddRelationDialog::relationLabel() const { return m_label->text().trimmed(); }

QCoro::Task<bool> AddRelationDialog::explainNoCandidates(QWidget *context, bool newPerson)
{
    // `context` is used only up to the opening of the overlay, before the coroutine first
    // suspends, so it need not outlive the wait.
    auto *card = new DialogCard(QStringLiteral("暂无其他联系人可关联"));
    card->setObjectName(QStringLiteral("noCandidatesDialog"));
    auto *icon = new QLabel;
    icon->setPixmap(MaterialIcon::pixmap(u"people", QColor::fromRgba(Theme::kPrimary), 40));
    icon->setAlignment(Qt::AlignCenter);
    card->body()->addWidget(icon);
    auto *text = new QLabel(newPerson ? QStringLiteral("建立人脉关系需要至少两位联系人。\n\n先保存当前联系人，之后可在「人脉图谱」里再添加关系。")
                                      : QStringLiteral("需要至少两位联系人才能建立关系。\n\n请返回联系人列表页，点击右下角 ➕ 添加更多联系人后，再来添加关系。"));
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setWordWrap(true);
    card->body()->addWidget(text);
    auto *ok = AppButtons::variant(QStringLiteral("知道了"), "text", QStringLiteral("okButton"));
    QPushButton *goAdd = nullptr;
    // A new person has to be saved first, so the way to the contact list is offered only for an
    // existing one.
    if (!newPerson) {
        goAdd = AppButtons::variant(QStringLiteral("去添加联系人"), "primary", QStringLiteral("goAddButton"));
        card->buttons()->addWidget(goAdd);
    }
    card->buttons()->addWidget(ok);
    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    // The overlay is the connection's context object, so the handler goes away together with the
    // pointer it captured.
    QObject::connect(ok, &QPushButton::clicked, overlay, [overlay] { overlay->finish(false); });
    if (goAdd)
        QObject::connect(goAdd, &QPushButton::clicked, overlay, [overlay] { overlay->finish(true); });
    const QVariant result = co_await overlay->result();
    // A result without a value counts as "not chosen", the same as the "知道了" button.
    co_return result.isValid() && result.toBool();
}
