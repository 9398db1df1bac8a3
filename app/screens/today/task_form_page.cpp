/*
 * Shows the form for creating or editing a task and saves it through the task provider. The page
 * holds one Values object: the choose functions change it and then redraw the widgets from it with
 * refresh() or refreshPersons(), while title, description and budget are collected by readInputs()
 * just before saving. Dialogs, name loading, the lunar preview and saving are coroutines started
 * detached, so the page may be gone when they resume, and each checks a QPointer before touching
 * it again. Callers use open(), which puts the page on the stack and reports whether a save took
 * place.
 */
#include "screens/today/task_form_page.h"

#include "context/app_context.h"
#include "screens/today/person_names.h"

#include "config/theme.h"
#include "controls/app_buttons.h"
#include "controls/app_toast.h"
#include "controls/async_submit_button.h"
#include "controls/date_time_pickers.h"
#include "controls/drop_down_box.h"
#include "controls/flow_layout.h"
#include "controls/form_field.h"
#include "controls/inline_tile.h"
#include "controls/labelled_field.h"
#include "controls/material_icon.h"
#include "controls/option_sheet.h"
#include "controls/page_column.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "controls/page_width.h"
#include "controls/person_picker.h"
#include "controls/section_label.h"
#include "controls/segmented_selector.h"
#include "controls/select_field.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "services/fire_and_forget.h"
#include "services/task_service.h"
#include "utils/clock.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace TaskFormLogic;

namespace {

// Passed as the `which` argument of pickDateFor() and pickTimeFor(). Both enums start at 0, so a
// value has meaning only for its own picker.
enum { kStartDate, kDueDate, kAnniversaryDate };
enum { kReminderTime, kAnniversaryTime };

// The label is created without a parent; the layout it is added to gives it one.
QLabel *note(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(label, Theme::TextRole::Muted);
    return label;
}

// The order here is the order of the rows in the option sheet: pickRepeat() turns the chosen row
// back into a kind by its index.
const QList<std::pair<TaskRepeatKind, QString>> &repeatChoices()
{
    static const QList<std::pair<TaskRepeatKind, QString>> choices{
        {TaskRepeatKind::none, QStringLiteral("不重复")},
        {TaskRepeatKind::daily, QStringLiteral("每 N 日")},
        {TaskRepeatKind::monthly, QStringLiteral("每 N 月")},
        {TaskRepeatKind::memorial, QStringLiteral("纪念日（每年）")}};
    return choices;
}

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TaskFormPage::TaskFormPage(AppContext &context, TaskFormArgs args, QWidget *parent)
    : QWidget(parent)
    , m_ctx(context)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("taskFormPage"));
    const QDate today = Clock::now().date();
    // The values must exist before build(), which copies title, description, quadrant, interval
    // and budget into the widgets. refresh() needs those widgets, so it comes last.
    m_values = m_args.task ? fromTask(*m_args.task, today) : forNew(m_args.presets, today);
    build();
    refresh();
    // A stored lunar anniversary has its month and day already, so its solar date is looked up at
    // once instead of waiting for the user to choose again.
    if (m_values.repeat.kind == TaskRepeatKind::memorial && m_values.repeat.lunar)
        startDetached(refreshPreview(), "TaskFormPage: preview");
}

TaskFormPage::~TaskFormPage() = default;

QCoro::Task<bool> TaskFormPage::open(QWidget *from, AppContext &app, TaskFormArgs args)
{
    PageStack *stack = PageStack::of(from);
    if (!stack)
        co_return false;
    auto *page = new TaskFormPage(app, std::move(args));
    // The flag is shared between this coroutine and the signal handler, so the result can be read
    // after the wait without touching the page, which may be deleted by then.
    auto saved = std::make_shared<bool>(false);
    QObject::connect(page, &TaskFormPage::savedTask, page, [saved] { *saved = true; });
    QCoro::Task<void> shown =
        stack->pushAndWait(page, page->isEditing() ? QStringLiteral("/task/edit") : QStringLiteral("/task/new"));
    co_await std::move(shown);
    co_return *saved;
}

void TaskFormPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can be shown more than once, for example after being hidden; focus and name loading
    // belong to the first time only, or the focus would jump away from the field in use.
    if (m_firstShown)
        return;
    m_firstShown = true;
    m_title->lineEdit()->setFocus();
    startDetached(loadNames(), "TaskFormPage: names");
}

QCoro::Task<void> TaskFormPage::loadNames()
{
    QPointer<TaskFormPage> self(this);
    QCoro::Task<TaskListLogic::PersonNames> naming = loadPersonNames(m_ctx.database(), m_ctx.account().userId);
    TaskListLogic::PersonNames names = co_await std::move(naming);
    // The page may have been closed while the names were loading; from here on its members are
    // used, so this test has to come first.
    if (!self)
        co_return;
    m_names = std::move(names);
    // Until this point the chips show bare ids for people whose names are not known yet.
    refreshPersons();
}

void TaskFormPage::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageTitleBar(isEditing() ? QStringLiteral("编辑任务") : QStringLiteral("新建任务")));
    const PageColumn::Scroll scroll = PageColumn::scroll({.top = 12, .bottom = 24}, 12);
    scroll.area->setObjectName(QStringLiteral("taskFormScroll"));
    scroll.area->setAccessibleName(isEditing() ? QStringLiteral("编辑任务") : QStringLiteral("新建任务"));
    QVBoxLayout *form = scroll.column;
    column->addWidget(scroll.area, 1);

    m_title = new FormField(QStringLiteral("标题"), QStringLiteral("title"));
    m_title->setObjectName(QStringLiteral("taskTitle"));
    m_title->lineEdit()->setAccessibleName(QStringLiteral("标题"));
    m_title->lineEdit()->setMaxLength(kTitleMax + 50); // over the limit still shows the message
    m_title->setText(m_values.title);
    form->addWidget(labelledField(QStringLiteral("标题"), m_title));

    m_description = new QPlainTextEdit(m_values.description);
    m_description->setObjectName(QStringLiteral("taskDescription"));
    m_description->setPlaceholderText(QStringLiteral("描述"));
    m_description->setTabChangesFocus(true);
    // Three lines of text plus 20 pixels: with a line spacing of 16 the box is 68 high.
    m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 3 + 20);
    form->addWidget(labelledField(QStringLiteral("描述"), m_description));

    m_quadrant = new DropDownBox;
    m_quadrant->setObjectName(QStringLiteral("taskQuadrant"));
    // The three arrays run in parallel, and the position in them is the quadrant number kept in
    // m_values.quadrant. Reordering one means reordering all three and the numbering behind
    // taskQuadrant().
    static const char *const kQuadrantIcons[] = {"local_fire_department", "schedule", "bolt", "inbox"};
    static const QRgb kQuadrantColors[] = {0xFFE53935, 0xFF4CAF50, 0xFFFF9800, 0xFF9E9E9E};
    static const char *const kQuadrantNames[] = {"紧急重要", "重要不紧急", "紧急不重要", "不重要不紧急"};
    for (int i = 0; i < 4; ++i)
        m_quadrant->addItem(MaterialIcon::icon(QString::fromLatin1(kQuadrantIcons[i]), QColor::fromRgba(kQuadrantColors[i]), 18),
                            QString::fromUtf8(kQuadrantNames[i]));
    // The index is set before the signal is connected, so filling the box does not count as a
    // choice.
    m_quadrant->setCurrentIndex(m_values.quadrant);
    connect(m_quadrant, &QComboBox::currentIndexChanged, this, [this](int i) { m_values.quadrant = i; });
    form->addWidget(labelledField(QStringLiteral("四象限"), m_quadrant));

    m_status = new SelectField(QStringLiteral("状态"), {}, [this] { startDetached(pickStatus(), "TaskFormPage: status"); },
                               QStringLiteral("flag"));
    m_status->setObjectName(QStringLiteral("taskStatus"));
    form->addWidget(m_status);

    m_datesRow = new QWidget;
    auto *dates = new QHBoxLayout(m_datesRow);
    dates->setContentsMargins(0, 0, 0, 0);
    m_start = new SelectField(QStringLiteral("开始"), {}, [this] { startDetached(pickDateFor(kStartDate), "TaskFormPage: start"); },
                              QStringLiteral("event"));
    m_start->setObjectName(QStringLiteral("taskStart"));
    m_due = new SelectField(QStringLiteral("截止"), {}, [this] { startDetached(pickDateFor(kDueDate), "TaskFormPage: due"); },
                            QStringLiteral("event_available"));
    m_due->setObjectName(QStringLiteral("taskDue"));
    dates->addWidget(m_start, 1);
    dates->addWidget(m_due, 1);
    form->addWidget(m_datesRow);

    m_repeat = new SelectField(QStringLiteral("重复"), {}, [this] { startDetached(pickRepeat(), "TaskFormPage: repeat"); },
                               QStringLiteral("repeat"));
    m_repeat->setObjectName(QStringLiteral("taskRepeat"));
    form->addWidget(m_repeat);

    m_intervalBox = new QWidget;
    auto *intervalColumn = new QVBoxLayout(m_intervalBox);
    intervalColumn->setContentsMargins(0, 0, 0, 0);
    auto *intervalRow = new QHBoxLayout;
    m_interval = new QLineEdit(m_values.intervalText);
    m_interval->setObjectName(QStringLiteral("taskInterval"));
    m_interval->setMaximumWidth(120);
    m_intervalUnit = new QLabel;
    intervalRow->addWidget(m_interval);
    intervalRow->addWidget(m_intervalUnit);
    intervalRow->addStretch(1);
    intervalColumn->addLayout(intervalRow);
    intervalColumn->addWidget(note(QStringLiteral("任务在起止日期范围内重复，完成后自动生成下一次")));
    // Keeps the stored text in step with typing. refresh() writes intervalText back into the field
    // whenever they differ, so without this link any other choice on the page would undo what was
    // typed.
    connect(m_interval, &QLineEdit::textChanged, this, [this](const QString &t) { m_values.intervalText = t; });
    form->addWidget(m_intervalBox);

    m_memorialBox = new QWidget;
    auto *memorial = new QVBoxLayout(m_memorialBox);
    memorial->setContentsMargins(0, 0, 0, 0);
    memorial->addWidget(new SectionLabel(QStringLiteral("纪念日日期")));
    m_calendar = new SegmentedSelector({{QStringLiteral("阳历"), QStringLiteral("wb_sunny")},
                                        {QStringLiteral("农历"), QStringLiteral("nightlight")}});
    m_calendar->setObjectName(QStringLiteral("taskCalendar"));
    m_calendar->setAccessibleName(QStringLiteral("纪念日历法"));
    // Segment 1 is the lunar calendar and segment 0 the solar one; refresh() uses the same mapping
    // in the other direction.
    connect(m_calendar, &SegmentedSelector::selectedChanged, this, [this](int i) { chooseLunar(i == 1); });
    memorial->addWidget(m_calendar);
    m_anniversary = new InlineTile(QStringLiteral("请选择日期"),
                                   [this] { startDetached(pickDateFor(kAnniversaryDate), "TaskFormPage: anniversary"); });
    m_anniversary->setObjectName(QStringLiteral("taskAnniversary"));
    memorial->addWidget(m_anniversary);
    m_lunarBox = new QWidget;
    auto *lunarColumn = new QVBoxLayout(m_lunarBox);
    lunarColumn->setContentsMargins(0, 0, 0, 0);
    auto *lunarRow = new QHBoxLayout;
    m_lunarMonth = new DropDownBox;
    m_lunarMonth->setObjectName(QStringLiteral("taskLunarMonth"));
    for (int m = 1; m <= 12; ++m)
        m_lunarMonth->addItem(lunarMonthText(m));
    m_lunarDay = new DropDownBox;
    m_lunarDay->setObjectName(QStringLiteral("taskLunarDay"));
    // Lunar months have at most 30 days. Day 30 is offered for each month, even though some have
    // only 29; the conversion in refreshPreview() then gives no preview.
    for (int d = 1; d <= 30; ++d)
        m_lunarDay->addItem(lunarDayText(d));
    lunarRow->addWidget(labelledField(QStringLiteral("农历月"), m_lunarMonth), 1);
    lunarRow->addWidget(labelledField(QStringLiteral("农历日"), m_lunarDay), 1);
    lunarColumn->addLayout(lunarRow);
    m_preview_label = new QLabel;
    m_preview_label->setObjectName(QStringLiteral("taskLunarPreview"));
    m_preview_label->setWordWrap(true);
    lunarColumn->addWidget(m_preview_label);
    memorial->addWidget(m_lunarBox);
    memorial->addWidget(note(QStringLiteral("纪念日无截止日期，每年自动提醒")));
    // `activated` fires for a user's choice only, not for setCurrentIndex(). refresh() sets both
    // boxes, so with currentIndexChanged it would call itself through chooseLunarDate() and ask
    // for another preview. Rows count from 0 and months and days from 1, hence i + 1.
    connect(m_lunarMonth, &QComboBox::activated, this,
            [this](int i) { chooseLunarDate(i + 1, m_values.repeat.lunarDay); });
    connect(m_lunarDay, &QComboBox::activated, this,
            [this](int i) { chooseLunarDate(m_values.repeat.lunarMonth, i + 1); });
    form->addWidget(m_memorialBox);

    m_beforeBox = new QWidget;
    auto *beforeColumn = new QVBoxLayout(m_beforeBox);
    beforeColumn->setContentsMargins(0, 0, 0, 0);
    auto *beforeRow = new QHBoxLayout;
    m_daysBefore = new SelectField(QStringLiteral("提前天数"), {}, [this] { startDetached(pickDaysBefore(), "TaskFormPage: days"); },
                                   QStringLiteral("notifications"));
    m_daysBefore->setObjectName(QStringLiteral("taskDaysBefore"));
    m_anniversaryTime = new SelectField(QStringLiteral("提醒时刻"), {},
                                        [this] { startDetached(pickTimeFor(kAnniversaryTime), "TaskFormPage: time"); },
                                        QStringLiteral("access_time"));
    m_anniversaryTime->setObjectName(QStringLiteral("taskAnniversaryTime"));
    beforeRow->addWidget(m_daysBefore, 1);
    beforeRow->addWidget(m_anniversaryTime, 1);
    beforeColumn->addLayout(beforeRow);
    beforeColumn->addWidget(note(QStringLiteral("如提前3天、早上9点：纪念日前3天 09:00 提醒")));
    form->addWidget(m_beforeBox);

    m_reminderSwitch = new QCheckBox;
    m_reminderSwitch->setObjectName(QStringLiteral("taskReminderSwitch"));
    m_reminderSwitch->setAccessibleName(QStringLiteral("开启提醒"));
    connect(m_reminderSwitch, &QCheckBox::toggled, this, [this](bool on) { chooseReminder(on); });
    m_reminder = new SelectField(
        QStringLiteral("提醒"), {},
        [this] {
            // With the reminder off there is no time to choose, so a click on the field does
            // nothing; the switch beside it turns the reminder on first.
            if (m_values.reminderOn)
                startDetached(pickTimeFor(kReminderTime), "TaskFormPage: reminder");
        },
        QStringLiteral("alarm"), m_reminderSwitch);
    m_reminder->setObjectName(QStringLiteral("taskReminder"));
    form->addWidget(m_reminder);

    m_budget = new FormField(QStringLiteral("任务预算（元）"), QStringLiteral("payments"));
    m_budget->setObjectName(QStringLiteral("taskBudget"));
    m_budget->lineEdit()->setAccessibleName(QStringLiteral("任务预算（元）"));
    m_budget->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_budget->setText(m_values.budgetText);
    form->addWidget(labelledField(QStringLiteral("任务预算（元）"), m_budget));

    form->addWidget(new SectionLabel(QStringLiteral("关联人脉")));
    m_chips = new QWidget;
    m_chips->setObjectName(QStringLiteral("taskPersons"));
    m_chipFlow = new FlowLayout(m_chips);
    m_chipFlow->setContentsMargins(0, 0, 0, 0);
    form->addWidget(m_chips);
    m_addPersons = AppButtons::outline(QStringLiteral("person_add"), QStringLiteral("添加人脉"),
                                       QStringLiteral("taskAddPersons"));
    connect(m_addPersons, &QPushButton::clicked, this, [this] { startDetached(pickPersons(), "TaskFormPage: persons"); });
    form->addWidget(m_addPersons, 0, Qt::AlignLeft);
    m_noPersons = note(QStringLiteral("暂无联系人，请先在人脉中添加"));
    form->addWidget(m_noPersons);

    form->addSpacing(8);
    m_save = new AsyncSubmitButton(QStringLiteral("保存"), [this] { startDetached(save(), "TaskFormPage: save"); });
    m_save->setObjectName(QStringLiteral("taskSave"));
    form->addWidget(m_save);
    form->addStretch(1);
    // People may be added or removed while the form is open. With the page as receiver, the
    // connection ends when the page is destroyed.
    connect(&m_ctx.persons(), &PersonProvider::changed, this, &TaskFormPage::refreshPersons);
}

// Brings the widgets in line with m_values after a choice. Title, description, budget and quadrant
// are left alone on purpose: the first three are not copied into m_values until readInputs(), so
// writing them here would wipe out unsaved typing.
void TaskFormPage::refresh()
{
    const Values &v = m_values;
    const bool memorial = v.repeat.kind == TaskRepeatKind::memorial;
    m_status->setValue(taskStatusLabel(v.status));
    // A memorial repeat swaps whole groups: the start and due row and the plain reminder
    // disappear, and the anniversary box and the days-before box take their place.
    m_datesRow->setVisible(!memorial);
    m_start->setValue(dateText(v.start));
    m_due->setValue(dateText(v.due));
    // The summary uses a copy with the interval parsed from the text, because v.repeat.interval
    // still holds the value from loading while the user edits the field.
    TaskRepeat shown = v.repeat;
    shown.interval = parseRepeatInterval(v.intervalText);
    m_repeat->setValue(taskRepeatText(shown));
    const bool every = v.repeat.kind == TaskRepeatKind::daily || v.repeat.kind == TaskRepeatKind::monthly;
    m_intervalBox->setVisible(every);
    const bool daily = v.repeat.kind == TaskRepeatKind::daily;
    m_interval->setPlaceholderText(daily ? QStringLiteral("每几天") : QStringLiteral("每几月"));
    m_interval->setAccessibleName(daily ? QStringLiteral("每几天") : QStringLiteral("每几月"));
    m_intervalUnit->setText(daily ? QStringLiteral("天循环一次") : QStringLiteral("月循环一次"));
    // setText() moves the cursor to the end even when the text is the same, so the field is
    // written only when it differs.
    if (m_interval->text() != v.intervalText)
        m_interval->setText(v.intervalText);
    m_memorialBox->setVisible(memorial);
    {
        // Without the blocker, setting the segment from code could come back through
        // chooseLunar(), which calls refresh() again and starts another preview request.
        const QSignalBlocker block(m_calendar);
        m_calendar->setSelectedIndex(v.repeat.lunar ? 1 : 0);
    }
    m_anniversary->setVisible(!v.repeat.lunar);
    m_anniversary->setTitle(v.anniversary.isValid() ? dateText(v.anniversary) : QStringLiteral("请选择日期"));
    m_lunarBox->setVisible(v.repeat.lunar);
    // Month and day count from 1 and the rows from 0: lunar month 8 is row 7.
    m_lunarMonth->setCurrentIndex(v.repeat.lunarMonth - 1);
    m_lunarDay->setCurrentIndex(v.repeat.lunarDay - 1);
    m_preview_label->setText(previewText());
    m_preview_label->setStyleSheet(m_preview.isEmpty() ? QStringLiteral("color:#8A9099;") : QStringLiteral("color:#4A90D9;"));
    m_beforeBox->setVisible(memorial);
    m_daysBefore->setValue(daysBeforeText(v.daysBefore));
    m_anniversaryTime->setValue(v.anniversaryTime);
    m_reminder->setVisible(!memorial);
    {
        // The same guard for the switch: a change made here must not run chooseReminder(), which
        // would start a nested refresh.
        const QSignalBlocker block(m_reminderSwitch);
        m_reminderSwitch->setChecked(v.reminderOn);
    }
    m_reminder->setValue(v.reminderOn ? v.reminderTime : QStringLiteral("不提醒"));
    refreshPersons();
}

QString TaskFormPage::previewText() const
{
    if (m_preview.isEmpty())
        return QStringLiteral("选择农历月日后自动换算公历");
    return QStringLiteral("对应公历：") + m_preview + QStringLiteral("（每年农历此日提醒）");
}

// Rebuilds the chips from m_values.persons instead of patching them, so it can be called after a
// change of the selection, of the loaded names or of the provider's list.
void TaskFormPage::refreshPersons()
{
    m_chipFlow->clear();
    for (const QString &id : m_values.persons) {
        const QString name = m_names.value(id);
        // An id with no known name is shown as it is, so the link stays visible and can still be
        // removed.
        auto *chip = AppButtons::chip(name.isEmpty() ? id : name, QColor::fromRgba(Theme::kPrimary),
                                      QStringLiteral("taskPersonChip"));
        chip->setIcon(MaterialIcon::icon(u"close", QColor::fromRgba(Theme::kPrimary), 14));
        // Right-to-left layout puts the closing cross after the name instead of before it.
        chip->setLayoutDirection(Qt::RightToLeft);
        chip->setToolTip(QStringLiteral("移除"));
        chip->setAccessibleName(QStringLiteral("移除 ") + chip->text());
        // The id is captured by value, since the loop variable refers to an entry of a list that
        // removePerson() changes.
        connect(chip, &QPushButton::clicked, this, [this, id] { removePerson(id); });
        m_chipFlow->addWidget(chip);
    }
    if (m_values.persons.isEmpty())
        m_chipFlow->addWidget(note(QStringLiteral("未关联人脉")));
    // Either source is enough: the names loaded from the database or the provider's current list.
    // With both empty, the button is disabled and the hint below it is shown.
    const bool anyPerson = !m_names.isEmpty() || (!m_ctx.persons().persons().isEmpty());
    m_addPersons->setEnabled(anyPerson);
    m_noPersons->setVisible(!anyPerson);
}

// Has to run before check() and toFields(). Title, description and budget reach m_values nowhere
// else; interval and quadrant are already kept up to date by their signals and are read again here
// with the rest.
void TaskFormPage::readInputs()
{
    m_values.title = m_title->text();
    m_values.description = m_description->toPlainText();
    m_values.budgetText = m_budget->text();
    m_values.intervalText = m_interval->text();
    m_values.quadrant = m_quadrant->currentIndex();
}

void TaskFormPage::chooseStart(const QDate &date)
{
    // setStart() may move the due date as well, so the whole form is refreshed and not just the
    // start field.
    setStart(m_values, date);
    refresh();
}

void TaskFormPage::chooseDue(const QDate &date)
{
    setDue(m_values, date);
    refresh();
}

void TaskFormPage::chooseStatus(const QString &status)
{
    m_values.status = status;
    refresh();
}

void TaskFormPage::chooseRepeat(TaskRepeatKind kind)
{
    // Only the kind changes. Interval, calendar, lunar date and anniversary stay in m_values, so
    // switching to another kind and back restores what was chosen before.
    m_values.repeat.kind = kind;
    refresh();
    if (kind == TaskRepeatKind::memorial && m_values.repeat.lunar)
        startDetached(refreshPreview(), "TaskFormPage: preview");
}

void TaskFormPage::chooseLunar(bool lunar)
{
    m_values.repeat.lunar = lunar;
    refresh();
    if (lunar)
        startDetached(refreshPreview(), "TaskFormPage: preview");
}

void TaskFormPage::chooseAnniversary(const QDate &date)
{
    m_values.anniversary = date;
    refresh();
}

void TaskFormPage::chooseLunarDate(int month, int day)
{
    // Keeps the values inside the rows of the two boxes: a day of 31 becomes 30, and a month of 0
    // becomes 1.
    m_values.repeat.lunarMonth = std::clamp(month, 1, 12);
    m_values.repeat.lunarDay = std::clamp(day, 1, 30);
    refresh();
    startDetached(refreshPreview(), "TaskFormPage: preview");
}

void TaskFormPage::chooseReminder(bool on)
{
    m_values.reminderOn = on;
    refresh();
}

void TaskFormPage::chooseReminderTime(const QTime &time)
{
    m_values.reminderTime = timeText(time);
    refresh();
}

void TaskFormPage::chooseDaysBefore(int days)
{
    // The same 0 to 30 that pickDaysBefore() lists.
    m_values.daysBefore = std::clamp(days, 0, 30);
    refresh();
}

void TaskFormPage::chooseAnniversaryTime(const QTime &time)
{
    m_values.anniversaryTime = timeText(time);
    refresh();
}

void TaskFormPage::choosePersons(const QStringList &ids)
{
    m_values.persons = ids;
    // Keeps the main person among the linked ones: cleared with an empty list, kept when still
    // chosen, otherwise the first id. With b as main, choosing a and b keeps b, while choosing a
    // and c makes it a.
    if (ids.isEmpty())
        m_values.mainPerson.clear();
    else if (!ids.contains(m_values.mainPerson))
        m_values.mainPerson = ids.first();
    refreshPersons();
}

void TaskFormPage::removePerson(const QString &id)
{
    m_values.persons.removeAll(id);
    if (m_values.mainPerson == id)
        m_values.mainPerson = m_values.persons.value(0);
    refreshPersons();
}

QCoro::Task<void> TaskFormPage::pickStatus()
{
    QPointer<TaskFormPage> self(this);
    QStringList labels;
    for (const QString &value : kTaskStatusOrder())
        labels << taskStatusLabel(value);
    // indexOf() gives -1 for a status outside the known order, so no row number stands for it.
    QCoro::Task<std::optional<int>> asking = showOptionSheet(this, QStringLiteral("任务状态"), labels,
                                                             int(kTaskStatusOrder().indexOf(m_values.status)));
    const std::optional<int> chosen = co_await std::move(asking);
    if (self && chosen)
        chooseStatus(kTaskStatusOrder().value(*chosen));
}

QCoro::Task<void> TaskFormPage::pickDateFor(int which)
{
    QPointer<TaskFormPage> self(this);
    const QDate today = Clock::now().date();
    const QDate current = which == kStartDate ? m_values.start : which == kDueDate ? m_values.due : m_values.anniversary;
    // The current date is passed in so that the range is widened to hold it. An invalid one, when
    // no anniversary is chosen yet, has no effect on the range, and the picker opens on today.
    const auto [first, last] = which == kAnniversaryDate ? anniversaryRange(today, current) : taskDateRange(today, current);
    QCoro::Task<std::optional<QDate>> asking = pickDate(this, current.isValid() ? current : today, first, last);
    const std::optional<QDate> chosen = co_await std::move(asking);
    // `self` is tested before the chosen date is used, since the page can be destroyed while the
    // picker is open. A cancelled picker leaves the values as they were.
    if (!self || !chosen)
        co_return;
    if (which == kStartDate)
        chooseStart(*chosen);
    else if (which == kDueDate)
        chooseDue(*chosen);
    else
        chooseAnniversary(*chosen);
}

QCoro::Task<void> TaskFormPage::pickRepeat()
{
    QPointer<TaskFormPage> self(this);
    QStringList labels;
    // Stays on the first row, no repeat, when the current kind is not among the choices.
    int current = 0;
    for (int i = 0; i < repeatChoices().size(); ++i) {
        labels << repeatChoices()[i].second;
        if (repeatChoices()[i].first == m_values.repeat.kind)
            current = i;
    }
    QCoro::Task<std::optional<int>> asking = showOptionSheet(this, QStringLiteral("重复"), labels, current);
    const std::optional<int> chosen = co_await std::move(asking);
    if (self && chosen)
        chooseRepeat(repeatChoices().value(*chosen).first);
}

QCoro::Task<void> TaskFormPage::pickDaysBefore()
{
    QPointer<TaskFormPage> self(this);
    QStringList labels;
    // The rows start at 0 days, so the row number is the number of days and needs no conversion
    // either way.
    for (int d = 0; d <= 30; ++d)
        labels << daysBeforeText(d);
    QCoro::Task<std::optional<int>> asking = showOptionSheet(this, QStringLiteral("提前提醒天数"), labels,
                                                             m_values.daysBefore);
    const std::optional<int> chosen = co_await std::move(asking);
    if (self && chosen)
        chooseDaysBefore(*chosen);
}

QCoro::Task<void> TaskFormPage::pickTimeFor(int which)
{
    QPointer<TaskFormPage> self(this);
    // The setting is kept as text; readTime() gives 09:00 when it cannot be read, so the picker
    // opens on a valid time.
    const QTime current = readTime(which == kReminderTime ? m_values.reminderTime : m_values.anniversaryTime);
    QCoro::Task<std::optional<QTime>> asking = pickTime(this, current);
    const std::optional<QTime> chosen = co_await std::move(asking);
    if (!self || !chosen)
        co_return;
    if (which == kReminderTime)
        chooseReminderTime(*chosen);
    else
        chooseAnniversaryTime(*chosen);
}

QCoro::Task<void> TaskFormPage::pickPersons()
{
    QPointer<TaskFormPage> self(this);
    QCoro::Task<std::optional<QStringList>> asking =
        PersonPicker::pickMulti(m_ctx, this, m_values.persons, QStringLiteral("选择关联人脉"));
    const std::optional<QStringList> chosen = co_await std::move(asking);
    if (self && chosen)
        choosePersons(*chosen);
}

QCoro::Task<void> TaskFormPage::refreshPreview()
{
    QPointer<TaskFormPage> self(this);
    // Numbers the requests so that only the newest may write the preview. If month 5 is request 1
    // and month 6 is request 2, a late reply to request 1 finds m_previewSerial at 2 and is
    // dropped.
    const int serial = ++m_previewSerial;
    TaskService *service = &m_ctx.taskService();
    // The conversion is asked for the current year, so the preview names this year's solar date of
    // a yearly lunar day.
    const int year = Clock::now().date().year();
    QString solar;
    try {
        QCoro::Task<Json> asking = service->lunarToSolar(year, m_values.repeat.lunarMonth, m_values.repeat.lunarDay);
        const Json reply = co_await std::move(asking);
        if (reply.is_object() && reply.contains("solar_date"))
            solar = jStr(reply["solar_date"]);
    } catch (const std::exception &) {
        // A date the conversion refuses (day 30 of a 29-day month) has no
        // preview: an old one would name the wrong day.
    }
    // The order matters: m_previewSerial belongs to the page and may be read only once `self` is
    // known to be alive.
    if (!self || serial != m_previewSerial)
        co_return;
    // An empty result is stored too, which brings back the hint text. refresh() never starts a
    // preview itself, so this does not loop.
    m_preview = solar;
    refresh();
}

QCoro::Task<void> TaskFormPage::save()
{
    // Ignores a second press while a save is running. There is no co_await between this test and
    // setting the flag, so two calls on the UI thread cannot both get through.
    if (m_saving)
        co_return;
    QPointer<TaskFormPage> self(this);
    readInputs();
    // Old messages go first; otherwise a corrected field would keep its error while the check
    // reports another one.
    m_title->setError({});
    m_budget->setError({});
    if (const std::optional<Problem> problem = check(m_values)) {
        // Title and budget can show the message at the field itself and take the focus. The
        // description box and the anniversary tile are other kinds of widget, so their problems
        // appear as a toast.
        switch (problem->field) {
        case Problem::Field::Title: m_title->setError(problem->message); m_title->lineEdit()->setFocus(); break;
        case Problem::Field::Budget: m_budget->setError(problem->message); m_budget->lineEdit()->setFocus(); break;
        case Problem::Field::Description:
        case Problem::Field::Anniversary: showAppToast(this, problem->message, {.error = true}); break;
        }
        co_return;
    }
    const AppContext::Account account = m_ctx.account();
    if (!account.token)
        co_return;
    // Set only after the checks have passed, so an early return above leaves the form ready for
    // another try.
    m_saving = true;
    m_save->setBusy(true);
    TaskProvider *tasks = &m_ctx.tasks();
    TaskFields fields = toFields(m_values, isEditing());
    const bool editing = isEditing();
    if (editing) {
        const QString id = m_args.task->id();
        // Copied out before the call because `fields` is moved in the same argument list, where
        // the order of evaluation is not fixed.
        const std::optional<QString> status = fields.status;
        QCoro::Task<void> updating = tasks->updateTask(id, status, std::move(fields));
        co_await std::move(updating);
    } else {
        QCoro::Task<void> adding = tasks->addTask(account.userId, std::move(fields));
        co_await std::move(adding);
    }
    // The page may have been closed during the write. The task has been handed to the provider by
    // then, so only the updates to the page are skipped.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setBusy(false);
    m_saved = true;
    // Sent before the page is removed, so the flag in open() is already true when its wait ends.
    emit savedTask();
    showAppToast(this, editing ? QStringLiteral("已保存") : QStringLiteral("任务创建成功"), {.success = true});
    // Comes last, after everything that still uses the page, since removal may end its life.
    if (PageStack *stack = PageStack::of(this))
        stack->remove(this);
}
