/*
 * Builds a form page that edits one person or enters a new one. The constructor fills the widgets
 * from the JSON it was given. The first show then starts loads that bring in the people list and,
 * for a stored person, a fresh record, linked tasks and transactions, and relations. Each edit
 * marks its part of the form as touched, so a record that arrives late replaces only what the user
 * has left alone. Contacts and tags live in lists whose rows and chips are rebuilt from them.
 * Coroutines hold a QPointer to the screen and test it after a wait, because the page can be
 * closed in the meantime.
 */
#include "screens/people/person_detail_screen.h"

#include "config/theme.h"
#include "controls/drop_down_box.h"
#include "controls/app_toast.h"
#include "controls/app_buttons.h"
#include "controls/app_labels.h"
#include "controls/page_width.h"
#include "controls/tab_order.h"
#include "controls/modal_overlay.h"
#include "controls/flow_layout.h"
#include "controls/form_field.h"
#include "controls/material_icon.h"
#include "controls/page_stack.h"
#include "controls/offline_banner.h"
#include "controls/page_title_bar.h"
#include "controls/phone_dialer.h"
#include "controls/relation_type_field.h"
#include "controls/section_label.h"
#include "platform/platform.h"
#include "providers/person_provider.h"
#include "providers/relation_types_provider.h"
#include "screens/people/add_relation_dialog.h"
#include "context/app_context.h"
#include "screens/people/person_detail_logic.h"
#include "screens/people/person_linked_records_card.h"
#include "screens/people/person_relations_section.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "services/task_service.h"
#include "services/transaction_service.h"
#include "utils/api_error.h"
#include "utils/log_categories.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PersonDetailLogic;

namespace {

// A field under its small grey caption (the placeholder goes once typed in).
QWidget *labelled(const QString &caption, QWidget *field)
{
    // The box has no parent yet: it belongs to whoever adds it to a layout. Adding the field to
    // the inner layout makes the box the field's parent, so the two are deleted together.
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(AppLabels::fieldCaption(caption));
    v->addWidget(field);
    return box;
}

} // namespace

// The title is picked by testing m_input and not the parameter, which has been moved from by then.
// A given record means editing, none means a new person.
PersonDetailScreen::PersonDetailScreen(AppContext &context, std::optional<Json> person, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_input(std::move(person))
    , m_bar(new PageTitleBar(m_input ? QStringLiteral("联系人详情") : QStringLiteral("新增联系人")))
{
    setObjectName(QStringLiteral("personDetailScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(Theme::kPageBackground));
    setPalette(pal);
    if (m_input)
        m_personId = jStr(member(*m_input, "id"));
    // A missing or blank stored type falls back to the default. Trimming serves only this test: "
    // " gives kDefaultRelationType, while a type with text in it is kept exactly as stored, outer
    // spaces included.
    const QString storedType = m_input ? jStr(member(*m_input, "my_relation_type")) : QString();
    m_relationType = storedType.trimmed().isEmpty() ? kDefaultRelationType : storedType;
    m_tags = m_input ? parseTags(member(*m_input, "tags")) : QStringList();
    m_contacts = buildContacts(m_input);

    // The page is one column: title bar, offline banner, scrolling form, save button. Only the
    // form scrolls and takes the spare height, so the button stays in view however many contacts
    // or tags are added.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    m_banner = new OfflineBanner([this] { startDetached(retryOnline(), "PersonDetailScreen: retry"); },
                                 QStringLiteral("离线模式 - 显示缓存数据"));
    m_banner->setVisible(false);
    column->addWidget(m_banner);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("personDetailScroll"));
    scroll->setAccessibleName(QStringLiteral("联系人信息"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("personDetailForm"));
    // The selector names this one widget, so the background does not cascade to the fields inside
    // it, as a bare rule would.
    page->setStyleSheet(QStringLiteral("#personDetailForm { background: %1; }")
                            .arg(QColor::fromRgba(Theme::kPageBackground).name()));
    auto *form = new QVBoxLayout(page);
    PageWidth::apply(page, form, {.top = 16, .bottom = 24});
    form->setSpacing(12);
    // m_personId and m_relationType must be set before this call, because buildForm hands them to
    // the relation section and the type field. The contact rows and tag chips are filled later,
    // once the layouts made here exist.
    buildForm(form);
    form->addStretch();
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    m_save = AppButtons::variant(QStringLiteral("保存"), "primary", QStringLiteral("personSaveButton"));
    m_save->setMinimumHeight(48);
    auto *bottom = new QWidget;
    bottom->setAutoFillBackground(true);
    auto *bottomRow = new QVBoxLayout(bottom);
    PageWidth::apply(bottom, bottomRow, {.top = 10, .bottom = 16});
    bottomRow->addWidget(m_save);
    column->addWidget(bottom);
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save(), "PersonDetailScreen: save"); });

    // m_filling marks the writes below as coming from the code and not from the user. It matters
    // for the notes: their textChanged signal also fires on setPlainText, while the line edits
    // report through textEdited, which setText does not raise.
    m_filling = true;
    if (m_input) {
        m_name->setText(jStr(member(*m_input, "name")));
        m_company->setText(jStr(member(*m_input, "company")));
        m_titleField->setText(jStr(member(*m_input, "title")));
        m_notes->setPlainText(jStr(member(*m_input, "notes")));
        // A null score is shown as "0", the same value a new person starts with.
        const Json &score = member(*m_input, "value_score");
        m_valueScore->setText(score.is_null() ? QStringLiteral("0") : jStr(score));
    } else {
        m_valueScore->setText(QStringLiteral("0"));
    }
    m_filling = false;
    // Both rebuilds also run for a new person: with empty lists they set the contacts hint and the
    // chip area to their empty state, and they put the tab order in place.
    rebuildContacts();
    rebuildTags();
}

PersonDetailScreen::~PersonDetailScreen() = default;

QString PersonDetailScreen::title() const { return m_bar->title(); }

void PersonDetailScreen::buildForm(QVBoxLayout *form)
{
    m_name = new FormField(QStringLiteral("姓名"), QStringLiteral("person"));
    m_name->setObjectName(QStringLiteral("personNameField"));
    m_company = new FormField(QStringLiteral("公司"), QStringLiteral("business"));
    m_company->setObjectName(QStringLiteral("personCompanyField"));
    m_titleField = new FormField(QStringLiteral("职位"), QStringLiteral("work"));
    m_titleField->setObjectName(QStringLiteral("personTitleField"));
    // The callback stores the choice and marks the type as touched, so a record loaded later does
    // not put the stored type back.
    m_typeField = new RelationTypeField(m_context, m_relationType, [this](const QString &t) {
        m_relationType = t;
        touch(kTypeTouched);
    });
    m_valueScore = new FormField(QStringLiteral("价值评分 (0-100)"), QStringLiteral("star"));
    m_valueScore->setObjectName(QStringLiteral("personValueScoreField"));
    m_valueScore->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    const std::pair<FormField *, Touched> lines[] = {
        {m_name, kNameTouched}, {m_company, kCompanyTouched}, {m_titleField, kTitleTouched}, {m_valueScore, kScoreTouched}};
    // textEdited fires for typing only, so filling a field from a record does not count as an
    // edit. The part is copied into each closure because the array it comes from ends with this
    // method.
    for (const auto &[field, part] : lines)
        connect(field->lineEdit(), &QLineEdit::textEdited, this, [this, part = part] { touch(part); });

    auto *notesBox = new QWidget;
    auto *notesRow = new QHBoxLayout(notesBox);
    notesRow->setContentsMargins(0, 0, 0, 0);
    auto *notesIcon = new QLabel;
    notesIcon->setPixmap(MaterialIcon::pixmap(u"note", QColor::fromRgba(Theme::kTextMuted), 20));
    notesIcon->setAlignment(Qt::AlignTop);
    notesIcon->setContentsMargins(10, 10, 0, 0);
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("personNotesField"));
    m_notes->setPlaceholderText(QStringLiteral("备注"));
    m_notes->setAccessibleName(QStringLiteral("备注"));
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes->setFixedHeight(44);
    m_notes->setStyleSheet(QStringLiteral("QPlainTextEdit { padding: 4px 6px; }"));
    // For a plain text edit the document height is a count of lines, not pixels, hence the
    // multiplication. With a line spacing of 18, three lines give 3 * 18 + 22 = 76 pixels, while
    // one line gives 40 and is raised to the minimum of 44. The count includes wrapped lines, and
    // as the box grows with its text, its own scroll bar is turned off.
    const auto grow = [this] {
        const int lines = std::max(1, int(m_notes->document()->size().height()));
        const int lineHeight = m_notes->fontMetrics().lineSpacing();
        m_notes->setFixedHeight(std::max(44, lines * lineHeight + 22));
    };
    connect(m_notes->document(), &QTextDocument::contentsChanged, this, grow);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { touch(kNotesTouched); });
    notesRow->addWidget(notesIcon);
    notesRow->addWidget(m_notes, 1);

    form->addWidget(labelled(QStringLiteral("姓名 *"), m_name));
    form->addWidget(labelled(QStringLiteral("公司"), m_company));
    form->addWidget(labelled(QStringLiteral("职位"), m_titleField));
    form->addWidget(m_typeField);
    form->addWidget(labelled(QStringLiteral("价值评分 (0-100)"), m_valueScore));
    form->addWidget(labelled(QStringLiteral("备注"), notesBox));

    // Contacts.
    auto *contactsHead = new QHBoxLayout;
    contactsHead->addWidget(new SectionLabel(QStringLiteral("联系方式")), 1);
    auto *addContactButton = AppButtons::outline(QStringLiteral("add"), QStringLiteral("添加联系方式"),
                                           QStringLiteral("addContactButton"));
    contactsHead->addWidget(addContactButton);
    form->addLayout(contactsHead);
    auto *hint = AppLabels::caption(QStringLiteral("暂无联系方式，点击上方添加"), QStringLiteral("contactsHint"));
    hint->setWordWrap(false);
    // Kept as a member so that rebuildContacts can show it only while the list is empty.
    m_contactsHint = hint;
    form->addWidget(hint);
    m_contactRows = new QVBoxLayout;
    m_contactRows->setSpacing(8);
    form->addLayout(m_contactRows);
    connect(addContactButton, &QPushButton::clicked, this, &PersonDetailScreen::addContact);

    // Tags.
    auto *tagsHead = new QHBoxLayout;
    tagsHead->addWidget(new SectionLabel(QStringLiteral("标签")), 1);
    auto *addTagButton = AppButtons::outline(QStringLiteral("label"), QStringLiteral("添加标签"),
                                       QStringLiteral("addTagButton"));
    tagsHead->addWidget(addTagButton);
    form->addLayout(tagsHead);
    auto *chipsHost = new QWidget;
    // The chips sit in a host widget of their own, which rebuildTags can hide as a whole.
    m_tagChips = new FlowLayout(chipsHost, 8, 8);
    form->addWidget(chipsHost);
    auto *tagInputLine = new QWidget;
    auto *tagRow = new QHBoxLayout(tagInputLine);
    tagRow->setContentsMargins(0, 0, 0, 0);
    m_tagInput = new QLineEdit;
    m_tagInput->setObjectName(QStringLiteral("tagInput"));
    m_tagInput->setPlaceholderText(QStringLiteral("如：重要客户、同学"));
    m_tagInput->setAccessibleName(QStringLiteral("添加标签"));
    m_tagInput->setMinimumHeight(40);
    auto *confirmTag = AppButtons::icon(QStringLiteral("check"), Theme::kPrimary, QStringLiteral("添加标签"),
                                       QStringLiteral("confirmTagButton"));
    tagRow->addWidget(m_tagInput, 1);
    tagRow->addWidget(confirmTag);
    // The caption stays above the input once the hint is typed over.
    m_tagInputRow = labelled(QStringLiteral("添加标签"), tagInputLine);
    m_tagInputRow->setObjectName(QStringLiteral("tagInputRow"));
    // Hidden until showTagInput opens it; addTag hides it again once a tag is accepted.
    m_tagInputRow->setVisible(false);
    form->addWidget(m_tagInputRow);
    connect(addTagButton, &QPushButton::clicked, this, &PersonDetailScreen::showTagInput);
    connect(confirmTag, &QToolButton::clicked, this, [this] { addTag(m_tagInput->text()); });
    connect(m_tagInput, &QLineEdit::returnPressed, this, [this] { addTag(m_tagInput->text()); });

    // Relations (expanded at first only for a new person).
    m_relationCard = new PersonRelationsSection(m_context, m_personId);
    // The name is handed over as a function, so the section reads what is in the field at that
    // moment, including a name still being typed for a new person.
    m_relationCard->setNameSource([this] { return m_name->text(); });
    connect(m_relationCard, &PersonRelationsSection::addRequested, this,
            [this] { startDetached(showAddRelationDialog(), "PersonDetailScreen: add relation"); });
    // The section replaces its widgets on its own, so the tab chain has to be made again each time
    // it reports that.
    connect(m_relationCard, &PersonRelationsSection::rebuilt, this, &PersonDetailScreen::updateTabOrder);
    form->addWidget(m_relationCard);
    // A new person has no id to look records up by, so no card is made. Code that uses
    // m_linkedCard has to allow for null.
    if (!isNew()) {
        m_linkedCard = new PersonLinkedRecordsCard;
        connect(m_linkedCard, &PersonLinkedRecordsCard::rebuilt, this, &PersonDetailScreen::updateTabOrder);
        form->addWidget(m_linkedCard);
    }
}

// ---- Contacts ------------------------------------------------------------------

void PersonDetailScreen::addContact()
{
    // The new entry starts as an empty phone number. It goes into m_contacts first and the rows
    // are made from the list, so row i and entry i stay matched.
    touch(kContactsTouched);
    m_contacts.append({QStringLiteral("phone"), QString()});
    rebuildContacts();
}

void PersonDetailScreen::removeContact(int index)
{
    if (index < 0 || index >= m_contacts.size())
        return;
    m_contacts.removeAt(index);
    touch(kContactsTouched);
    rebuildContacts();
}

void PersonDetailScreen::setContactType(int index, const QString &type)
{
    if (index < 0 || index >= m_contacts.size())
        return;
    m_contacts[index].type = type;
    touch(kContactsTouched);
    // The row is built again because the hint text, the keyboard hints and the call button all
    // depend on the type. The typed value is kept, as it is already in m_contacts.
    rebuildContacts();
}

void PersonDetailScreen::setContactValue(int index, const QString &value)
{
    if (index < 0 || index >= m_contacts.size())
        return;
    m_contacts[index].value = value;
    touch(kContactsTouched);
    rebuildContacts();
}

void PersonDetailScreen::rebuildContacts()
{
    // takeAt hands over the layout item, which is deleted at once, but the widgets are only hidden
    // and deleted later. This rebuild can run inside a signal sent by one of them, as when a type
    // is chosen in a row's drop-down.
    while (QLayoutItem *item = m_contactRows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_contactsHint->setVisible(m_contacts.isEmpty());
    for (int i = 0; i < m_contacts.size(); ++i) {
        const ContactEntry entry = m_contacts[i];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("contactRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto *type = new DropDownBox;
        type->setObjectName(QStringLiteral("contactType"));
        type->setMinimumHeight(40);
        type->setFixedWidth(104);
        for (const ContactType &t : contactTypes())
            type->addItem(t.label, t.type);
        // The type goes through chooserType before the lookup. If no item carries the result,
        // findData gives -1 and the box shows no selection, while the entry itself keeps its
        // stored type.
        type->setCurrentIndex(type->findData(chooserType(entry.type)));
        auto *value = new QLineEdit(entry.value);
        value->setObjectName(QStringLiteral("contactValue"));
        value->setPlaceholderText(contactHint(entry.type));
        value->setAccessibleName(contactHint(entry.type));
        value->setMinimumHeight(40);
        if (entry.type == QLatin1String("phone") || entry.type == QLatin1String("landline"))
            value->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        else if (entry.type == QLatin1String("email"))
            value->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        auto *call = AppButtons::icon(QStringLiteral("call"), Theme::kSuccess, QStringLiteral("拨打"),
                                     QStringLiteral("contactCall"));
        const bool dialable = entry.type == QLatin1String("phone") || entry.type == QLatin1String("landline");
        // The call button needs both a type that can be dialled and a value that is not blank: a
        // phone entry of "  " gets none, and neither does an email.
        call->setVisible(dialable && !entry.value.trimmed().isEmpty());
        auto *remove = AppButtons::icon(QStringLiteral("remove_circle_outline"), Theme::kError,
                                       QStringLiteral("删除"), QStringLiteral("contactRemove"));
        h->addWidget(type);
        h->addWidget(value, 1);
        h->addWidget(call);
        h->addWidget(remove);
        m_contactRows->addWidget(row);
        // activated is sent for a choice by the user and not for setCurrentIndex, so selecting the
        // current type above does not set off another rebuild. The captured index stays right
        // because adding or removing an entry makes all the rows anew.
        connect(type, &QComboBox::activated, this,
                [this, i, type] { setContactType(i, type->currentData().toString()); });
        // setContactValue is not used here: its rebuild would replace the line edit under the
        // cursor and lose the focus at each keystroke. Only the call button is brought up to date.
        connect(value, &QLineEdit::textEdited, this, [this, i, call, dialable](const QString &text) {
            // Typing replaces the entry's value; the row stays as it is.
            if (i < m_contacts.size())
                m_contacts[i].value = text;
            touch(kContactsTouched);
            call->setVisible(dialable && !text.trimmed().isEmpty());
        });
        // Reads the text when clicked, not the entry the row was built from, so a number just
        // typed is the one dialled.
        connect(call, &QToolButton::clicked, this, [this, value] {
            startDetached(dial(value->text()), "PersonDetailScreen: dial");
        });
        connect(remove, &QToolButton::clicked, this, [this, i] {
            // Later: the row is deleted by the rebuild.
            QTimer::singleShot(0, this, [this, i] { removeContact(i); });
        });
    }
    updateTabOrder();
}

QCoro::Task<void> PersonDetailScreen::dial(QString value)
{
    // The number is a by-value parameter, so it lives in the coroutine and does not depend on the
    // row's line edit, which a rebuild may delete during the wait.
    co_await PhoneDialer::dial(this, std::move(value));
}

// ---- Tags ------------------------------------------------------------------------

void PersonDetailScreen::showTagInput()
{
    // The row is shown first, since a hidden widget cannot take the keyboard focus that is set at
    // the end.
    m_tagInputRow->setVisible(true);
    updateTabOrder();
    m_tagInput->setFocus();
}

bool PersonDetailScreen::addTag(const QString &text)
{
    // Tags are stored trimmed and without duplicates. Entering " 同学 " when 同学 is already there
    // adds nothing, yet still counts as accepted: the input is cleared and closed and the result
    // is true. Blank text gives false and leaves the row open.
    const QString tag = text.trimmed();
    if (tag.isEmpty())
        return false;
    if (!m_tags.contains(tag))
        m_tags.append(tag);
    touch(kTagsTouched);
    m_tagInput->clear();
    m_tagInputRow->setVisible(false);
    rebuildTags();
    return true;
}

void PersonDetailScreen::removeTag(int index)
{
    // The call from a chip arrives one turn of the event loop after the click, when the list may
    // already have been replaced by a loaded record, so the index is checked again.
    if (index < 0 || index >= m_tags.size())
        return;
    m_tags.removeAt(index);
    touch(kTagsTouched);
    rebuildTags();
}

void PersonDetailScreen::rebuildTags()
{
    m_tagChips->clear();
    for (int i = 0; i < m_tags.size(); ++i) {
        auto *chip = new QToolButton;
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setText(m_tags[i] + QStringLiteral("  ✕"));
        chip->setToolTip(QStringLiteral("移除标签"));
        chip->setCursor(Qt::PointingHandCursor);
        // The hover colour is written with its alpha part (HexArgb), since name() on its own would
        // drop the opacity and give a solid colour. The other colours are solid and need no alpha.
        chip->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                           " padding: 4px 12px; }"
                                           "QToolButton:hover { background: %3; }"
                                           "QToolButton:focus { border: 2px solid %4; }")
                                .arg(QColor::fromRgba(Theme::kPrimaryPale).name(), QColor::fromRgba(Theme::kPrimaryDeep).name(),
                                     Theme::withOpacity(Theme::kPrimary, 0.22).name(QColor::HexArgb),
                                     QColor::fromRgba(Theme::kPrimary).name()));
        m_tagChips->addWidget(chip);
        // Put off until the click has been delivered, because removeTag leads back to this method,
        // which clears the chips, the clicked one among them.
        connect(chip, &QToolButton::clicked, this, [this, i] {
            QTimer::singleShot(0, this, [this, i] { removeTag(i); });
        });
    }
    // With no tags the host is hidden, so the form's layout leaves no gap for an empty area.
    m_tagChips->parentWidget()->setVisible(!m_tags.isEmpty());
    m_tagChips->invalidate();
    updateTabOrder();
}

void PersonDetailScreen::updateTabOrder()
{
    // Qt's default tab order follows the creation of widgets, not their place on the page, so
    // rebuilt rows and chips would come after fields that stand below them. This has to run after
    // each change to the set of widgets.
    TabOrder::chainInLayoutOrder(this);
}

void PersonDetailScreen::setRelationType(const QString &type)
{
    // Sets the stored value and the field together, as save() reads m_relationType and not the
    // field. The method does not mark the type as touched itself, so fillFromMap can use it for
    // loaded data.
    m_relationType = type;
    m_typeField->setType(type);
}

// ---- Start-up ----------------------------------------------------------------------

void PersonDetailScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the page is hidden and shown, for instance when another page
    // has covered it. The flag lets the loads start only once, so coming back does not fetch
    // everything again.
    if (m_started)
        return;
    m_started = true;
    // Started from the event loop, so the show event is finished before any loading begins.
    QTimer::singleShot(0, this, [this] { startDetached(startUp(), "PersonDetailScreen: start-up"); });
}

QCoro::Task<void> PersonDetailScreen::startUp()
{
    QPointer<PersonDetailScreen> self(this);
    // The people list comes first and is loaded for a new person too, because the relation dialog
    // takes its candidates from it. The remaining loads need a stored person.
    co_await loadAllPersons();
    if (!self || isNew())
        co_return;
    // QCoro tasks start running when they are created, so these three loads overlap and the awaits
    // below only wait for them to end. Awaiting each one where it is made would run them one after
    // another. No member is used after the waits, so the screen needs no further check here.
    QCoro::Task<void> fresh = refreshFromService();
    QCoro::Task<void> linked = loadLinkedData();
    QCoro::Task<void> relations = loadRelations();
    co_await std::move(fresh);
    co_await std::move(linked);
    co_await std::move(relations);
}

QCoro::Task<void> PersonDetailScreen::loadAllPersons()
{
    QPointer<PersonDetailScreen> self(this);
    // The account is copied before the wait, so the token test and the user id come from the same
    // account. Without a token nothing is requested.
    const AppContext::Account account = m_context.account();
    if (!account.token)
        co_return;
    try {
        PersonService &service = m_context.personService();
        const QList<Person> persons = co_await service.getPersons(1, 500, account.userId);
        if (!self)
            co_return;
        // One result serves three users: this screen's own list, the shared person provider and
        // the relation section.
        m_allPersons = persons;
        m_context.persons().setAll(toJsonList(persons));
        m_relationCard->setPersons(persons);
    } catch (const std::exception &error) {
        // A failed load is only logged. m_allPersons stays as it was, and if that is empty,
        // showAddRelationDialog tries the load again.
        qCWarning(lcUi).noquote() << "PersonDetailScreen: persons load failed:" << error.what();
    }
}

void PersonDetailScreen::fillFromMap(const Json &map)
{
    // Each part is written only if the user has not touched it. If the company was edited while
    // the record was on its way, the edited company stays and an untouched name is replaced.
    m_filling = true;
    const std::pair<FormField *, std::pair<Touched, const char *>> lines[] = {
        {m_name, {kNameTouched, "name"}}, {m_company, {kCompanyTouched, "company"}}, {m_titleField, {kTitleTouched, "title"}}};
    for (const auto &[field, what] : lines) {
        if (!touched(what.first))
            field->setText(jStr(member(map, what.second)));
    }
    if (!touched(kTagsTouched))
        m_tags = parseTagText(fieldAsString(member(map, "tags")));
    if (!touched(kNotesTouched))
        m_notes->setPlainText(jStr(member(map, "notes")));
    if (!touched(kScoreTouched)) {
        const Json &score = member(map, "value_score");
        m_valueScore->setText(score.is_null() ? QStringLiteral("0") : jStr(score));
    }
    if (!touched(kContactsTouched))
        m_contacts = buildContacts(map);
    if (!touched(kTypeTouched)) {
        const QString type = jStr(member(map, "my_relation_type"));
        setRelationType(type.trimmed().isEmpty() ? kDefaultRelationType : type);
    }
    m_filling = false;
    // The lists have no widgets that follow them by themselves, so the rows and chips are made
    // again after the data is in place.
    rebuildContacts();
    rebuildTags();
    // The introducer has no field on this form and so no touched flag: the loaded value goes to
    // the relation section each time.
    m_relationCard->setIntroducedBy(jStrOrNull(member(map, "introduced_by")));
}

QCoro::Task<void> PersonDetailScreen::refreshFromService()
{
    QPointer<PersonDetailScreen> self(this);
    const AppContext::Account account = m_context.account();
    if (!account.token)
        co_return;
    // Carries the outcome past the try block. The relations are read again only if the service
    // itself answered, not when the record came from the local copy, and an error in that second
    // load is not caught by the handler here.
    bool reload = false;
    try {
        PersonService &service = m_context.personService();
        const PersonRead fresh = co_await service.readPerson(m_personId);
        if (!self)
            co_return;
        // Away from the service the local copy fills the form (it holds what
        // was changed here and not sent yet), under the offline banner.
        m_banner->setVisible(fresh.unreachable);
        // Only an object with an id counts as a person. Any other answer leaves the form as it is
        // and asks for no second load of the relations.
        if (fresh.person && fresh.person->is_object() && fresh.person->contains("id")) {
            fillFromMap(*fresh.person);
            reload = !fresh.unreachable;
        }
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "PersonDetailScreen: person load failed:" << error.what();
    }
    if (reload && self)
        co_await loadRelations();
}

QCoro::Task<void> PersonDetailScreen::retryOnline()
{
    // The form keeps what the user typed: only whether the service answers,
    // and the relations and linked records, are read again.
    QPointer<PersonDetailScreen> self(this);
    const AppContext::Account account = m_context.account();
    if (!account.token || m_personId.isEmpty())
        co_return;
    PersonService &service = m_context.personService();
    const PersonRead fresh = co_await service.readPerson(m_personId);
    if (!self)
        co_return;
    m_banner->setVisible(fresh.unreachable);
    // Still offline: the banner stays and the other loads are not tried.
    if (fresh.unreachable)
        co_return;
    // Both loads are already running before the first await, so they overlap as in startUp.
    QCoro::Task<void> linked = loadLinkedData();
    QCoro::Task<void> relations = loadRelations();
    co_await std::move(linked);
    co_await std::move(relations);
}

QCoro::Task<void> PersonDetailScreen::loadLinkedData()
{
    QPointer<PersonDetailScreen> self(this);
    const AppContext::Account account = m_context.account();
    if (!account.token || !m_linkedCard)
        co_return;
    m_linkedCard->setLoading(true);
    // The id, the account and the two service references are held in locals because the second
    // request starts after a wait, when the screen, and its members with it, may be gone.
    const QString id = m_personId;
    try {
        TaskService &tasks = m_context.taskService();
        TransactionService &money = m_context.transactionService();
        const QList<Task> linkedTasks = co_await tasks.getTasks(std::nullopt, id, account.userId);
        const QList<Transaction> records = co_await money.getTransactions(account.userId, id);
        // Reached only when both requests have succeeded. If either one throws, the card keeps the
        // records it had.
        if (self)
            m_linkedCard->setRecords(linkedTasks, records);
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "PersonDetailScreen: linked data failed:" << error.what();
    }
    if (!self)
        co_return;
    // Runs after a failure too, so the card does not stay in its loading state.
    m_linkedCard->setLoading(false);
}

QCoro::Task<void> PersonDetailScreen::loadRelations()
{
    // Not a coroutine itself: it passes on the section's task, which the caller awaits.
    return m_relationCard->load();
}

// ---- Relations ---------------------------------------------------------------------

const std::vector<Json> &PersonDetailScreen::relations() const { return m_relationCard->relations(); }
// Pending relations are those chosen for a person who has not been saved. They wait in the section
// until save() has an id to attach them to.
const std::vector<Json> &PersonDetailScreen::pendingRelations() const { return m_relationCard->pending(); }
const std::vector<Json> &PersonDetailScreen::shownRelations() const { return m_relationCard->shown(); }
std::optional<QString> PersonDetailScreen::introducedBy() const { return m_relationCard->introducedBy(); }
bool PersonDetailScreen::relationsLoading() const { return m_relationCard->isLoading(); }
QHash<QString, QString> PersonDetailScreen::namesById() const { return m_relationCard->namesById(); }
QList<Person> PersonDetailScreen::relationCandidates() const { return m_relationCard->candidates(); }

const QList<Task> &PersonDetailScreen::linkedTasks() const
{
    // The method returns a reference, so without a card it needs a list that outlives the call;
    // the static empty one serves for that.
    static const QList<Task> none;
    return m_linkedCard ? m_linkedCard->tasks() : none;
}

const QList<Transaction> &PersonDetailScreen::linkedTransactions() const
{
    // Stands in for the missing card of a new person, as in linkedTasks.
    static const QList<Transaction> none;
    return m_linkedCard ? m_linkedCard->transactions() : none;
}

bool PersonDetailScreen::linkedLoading() const { return m_linkedCard && m_linkedCard->isLoading(); }

void PersonDetailScreen::addPendingRelation(const QString &relatedPersonId, const QString &type, const QString &label)
{
    m_relationCard->addPending(relatedPersonId, type, label);
}

void PersonDetailScreen::removePendingRelation(const QString &id) { m_relationCard->removePending(id); }

QCoro::Task<void> PersonDetailScreen::showManageRelationsDialog() { return m_relationCard->showManageDialog(); }

QCoro::Task<void> PersonDetailScreen::showAddRelationDialog()
{
    QPointer<PersonDetailScreen> self(this);
    // The list is empty if the start-up load failed or has not finished, so it is fetched now
    // before deciding that there is nobody to choose.
    if (m_allPersons.isEmpty()) {
        co_await loadAllPersons();
        if (!self)
            co_return;
    }
    const QList<Person> candidates = relationCandidates();
    if (candidates.isEmpty()) {
        // With nobody to relate to, an explanation takes the place of the dialog. If the user
        // accepts its offer, this page is closed.
        const bool goAdd = co_await AddRelationDialog::explainNoCandidates(this, isNew());
        if (self && goAdd)
            close();
        co_return;
    }

    const QStringList types = m_context.relationTypes().types();
    ModalOverlay *overlay = ModalOverlay::open(
        this, [&] { return new AddRelationDialog(candidates, types); }, ModalOverlay::Placement::Dialog);
    auto *dialog = qobject_cast<AddRelationDialog *>(overlay->content());
    if (!dialog)
        co_return; // it failed to build: the overlay shows why
    connect(dialog, &AddRelationDialog::chosen, this,
            [this, overlay](const QString &related, const QString &relationType, const QString &relationLabel) {
        // A new person has no id on the service, so the choice is kept in the section and sent by
        // save(). For a stored person the relation is created right away.
        if (isNew()) {
            addPendingRelation(related, relationType, relationLabel);
            overlay->finish(true);
            showAppToast(this, QStringLiteral("已添加，保存后生效"), {.success = true});
            return;
        }
        const AppContext::Account account = m_context.account();
        if (!account.token || m_personId.isEmpty())
            return;
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine and last until it ends, while captures would live in the lambda
        // object, which is gone when this handler returns.
        auto create = [](QPointer<PersonDetailScreen> self, QPointer<ModalOverlay> overlay, AppContext::Account account,
                         QString personId, QString related, QString label, QString type) -> QCoro::Task<void> {
            // The failure is kept and dealt with after the try block, so that the test for a
            // closed screen comes first in both outcomes. Catching everything also covers
            // exceptions not derived from std::exception.
            std::exception_ptr failure;
            try {
                // The screen still exists here without a check, because the task runs straight
                // from the call up to its first wait.
                PersonService &service = self->m_context.personService();
                co_await service.createRelation(personId, related, label, type);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            // On failure the overlay is left open, so the user can try again or choose someone
            // else.
            if (failure) {
                showAppToast(self, QStringLiteral("添加失败: ") + AppError::from(failure), {.error = true});
                co_return;
            }
            // Tested apart from the screen, because the dialog can be dismissed during the request
            // while the page stays.
            if (overlay)
                overlay->finish(true);
            showAppToast(self, QStringLiteral("关系已添加"), {.success = true});
            co_await self->loadRelations();
        };
        // The signal gives the type before the label, but createRelation takes the label first, so
        // the two change places here. Both are QString, so a mix-up would still compile.
        startDetached(create(QPointer<PersonDetailScreen>(this), QPointer<ModalOverlay>(overlay), account, m_personId,
                             related, relationLabel, relationType),
                      "PersonDetailScreen: create relation");
    });
    // The coroutine stays here until the overlay is closed. Its result is not needed, as the work
    // is done in the handler above.
    co_await overlay->result();
}

// ---- Save --------------------------------------------------------------------------

void PersonDetailScreen::close()
{
    // Pops only when a page stack is found that holds this screen. Otherwise the call does
    // nothing.
    if (PageStack *stack = PageStack::of(this); stack && stack->holds(this))
        stack->pop();
}

QCoro::Task<void> PersonDetailScreen::save()
{
    // Stops a second save while one is waiting; for a new person it would add the same person
    // twice. The checks below return before the flag is set, so they have nothing to undo.
    if (m_saving)
        co_return;
    QPointer<PersonDetailScreen> self(this);
    if (m_name->text().isEmpty()) {
        m_name->setError(QStringLiteral("请输入姓名"));
        co_return;
    }
    const AppContext::Account account = m_context.account();
    if (!account.token) {
        showAppToast(this, QStringLiteral("请先登录"), {.error = true});
        co_return;
    }
    // The whole form is read before the first wait, so what is typed while the request runs does
    // not get into the data being sent.
    EditorValues values;
    values.name = m_name->text();
    values.company = m_company->text();
    values.title = m_titleField->text();
    values.notes = m_notes->toPlainText();
    values.valueScore = m_valueScore->text();
    values.relationType = m_relationType;
    values.tags = m_tags;
    values.contacts = m_contacts;
    const PersonFields fields = saveFields(values);
    PersonProvider &provider = m_context.persons();
    PersonService &personService = m_context.personService();
    QWidget *toastContext = window();
    m_saving = true;
    m_save->setEnabled(false);

    if (isNew()) {
        // Copied before the wait, because the original list belongs to the section and goes away
        // with the screen.
        const std::vector<Json> pending = pendingRelations();
        QCoro::Task<std::optional<Json>> adding = provider.addPerson(account.userId, fields);
        const std::optional<Json> result = co_await std::move(adding);
        if (!result) {
            // The button is enabled again and the form and its pending relations are left alone,
            // so the user can correct the input and save once more.
            if (self) {
                m_saving = false;
                m_save->setEnabled(true);
                showAppToast(this, provider.error().value_or(QStringLiteral("添加失败")), {.error = true});
            }
            co_return;
        }
        // An answer that is not an object gives an empty id. The person still counts as added, but
        // the relations then have nothing to be attached to.
        const QString newId = result->is_object() ? jStr(member(*result, "id")) : QString();
        QString message;
        if (pending.empty()) {
            message = QStringLiteral("添加成功");
        } else {
            int failures = 0;
            QString reason;
            if (newId.isEmpty()) {
                // Without an id every pending relation counts as failed: with three pending, the
                // message reports 3 and gives the missing id as the reason.
                failures = int(pending.size());
                reason = QStringLiteral("未拿到新联系人 ID");
            } else {
                PersonService &service = personService;
                for (const Json &relation : pending) {
                    const QString related = jStr(member(relation, "related_person_id"));
                    // An entry that names no other person is skipped and not counted as a failure.
                    if (related.isEmpty())
                        continue;
                    const QString label = jStr(member(relation, "relation_label"));
                    QString type = jStr(member(relation, "relation_type"));
                    if (type.isEmpty())
                        type = QStringLiteral("friend");
                    // The try is inside the loop, so one failed relation does not stop the rest.
                    // Only the first reason is kept: if the second and third of three fail, the
                    // message reports 2 with the reason of the second.
                    try {
                        co_await service.createRelation(newId, related, label, type);
                    } catch (const std::exception &error) {
                        if (failures == 0)
                            reason = AppError::from(error);
                        ++failures;
                    }
                }
            }
            // The reason is added after arg() has filled in the count, so a percent sign in the
            // error text is not taken for a placeholder.
            message = failures > 0 ? QStringLiteral("联系人已添加，但有 %1 条关系保存失败：").arg(failures) + reason
                                   : QStringLiteral("联系人及人脉关系已添加");
        }
        // The person was added: relations that could not be are a note in
        // the success message, not a failure of the save.
        if (toastContext)
            showAppToast(toastContext, message, {.success = true});
    } else {
        QCoro::Task<void> updating = provider.updatePerson(m_personId, fields);
        co_await std::move(updating);
        if (toastContext)
            showAppToast(toastContext, QStringLiteral("保存成功"), {.success = true});
    }
    // Refreshes the shared list without being awaited, so the page can close at once. It comes
    // before the check of self because the list needs the change even if this page is already
    // gone.
    startDetached(provider.loadPersons(account.userId, true), "PersonDetailScreen: reload");
    if (!self)
        co_return;
    // The flag and the button are reset before closing, since close() leaves the page open when no
    // stack holds it.
    m_saving = false;
    m_save->setEnabled(true);
    close();
}
