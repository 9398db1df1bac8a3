#pragma once

#include "models/task.h"
#include "screens/today/task_form_logic.h"
#include "screens/today/task_list_logic.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class AppContext;
class AsyncSubmitButton;
class DropDownBox;
class FlowLayout;
class FormField;
class InlineTile;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SegmentedSelector;
class SelectField;

struct TaskFormArgs {
    std::optional<Task> task;           // edit this task; none: a new one
    TaskFormLogic::Presets presets;     // a new task's quadrant
};

// The page that creates or edits a task: title, description, quadrant,
// status, dates, repetition (every N days or months, a solar or lunar
// anniversary with the service's solar preview), reminder, budget and the
// linked persons; "保存" saves through TaskProvider and closes the page.
// Every task it saves is all-day. The choices the pickers make are public
// (choose*) so the keyboard, the pickers and the tests take one road.
class TaskFormPage : public QWidget {
    Q_OBJECT
public:
    TaskFormPage(AppContext &context, TaskFormArgs args, QWidget *parent = nullptr);
    ~TaskFormPage() override;

    // Pushes a form on the page stack of `context` and waits until it
    // closes; true when it saved.
    static QCoro::Task<bool> open(QWidget *from, AppContext &app, TaskFormArgs args);

    const TaskFormLogic::Values &values() const { return m_values; }
    bool isEditing() const { return m_args.task.has_value(); }
    bool saved() const { return m_saved; }
    QString solarPreview() const { return m_preview; }
    QString previewText() const;
    AsyncSubmitButton *saveButton() const { return m_save; }

    void chooseStart(const QDate &date);
    void chooseDue(const QDate &date);
    void chooseStatus(const QString &status);
    void chooseRepeat(TaskRepeatKind kind);
    void chooseLunar(bool lunar);
    void chooseAnniversary(const QDate &date);
    void chooseLunarDate(int month, int day);
    void chooseReminder(bool on);
    void chooseReminderTime(const QTime &time);
    void chooseDaysBefore(int days);
    void chooseAnniversaryTime(const QTime &time);
    void choosePersons(const QStringList &ids);
    void removePerson(const QString &id);

    QCoro::Task<void> save();
    // Asks the service for the solar date of the lunar month and day in the
    // current year; only the latest reply counts, a failure clears it.
    QCoro::Task<void> refreshPreview();

signals:
    // The task was saved (the page closes next).
    void savedTask();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void refresh();
    void refreshPersons();
    void readInputs();
    QCoro::Task<void> pickStatus();
    QCoro::Task<void> pickDateFor(int which);
    QCoro::Task<void> pickRepeat();
    QCoro::Task<void> pickDaysBefore();
    QCoro::Task<void> pickTimeFor(int which);
    QCoro::Task<void> pickPersons();
    QCoro::Task<void> loadNames();

    AppContext &m_ctx;
    TaskFormArgs m_args;
    TaskFormLogic::Values m_values;
    TaskListLogic::PersonNames m_names;
    QString m_preview;
    int m_previewSerial = 0;
    bool m_saving = false;
    bool m_saved = false;
    bool m_firstShown = false;

    FormField *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    DropDownBox *m_quadrant = nullptr;
    SelectField *m_status = nullptr;
    QWidget *m_datesRow = nullptr;
    SelectField *m_start = nullptr;
    SelectField *m_due = nullptr;
    SelectField *m_repeat = nullptr;
    QWidget *m_intervalBox = nullptr;
    QLineEdit *m_interval = nullptr;
    QLabel *m_intervalUnit = nullptr;
    QWidget *m_memorialBox = nullptr;
    SegmentedSelector *m_calendar = nullptr;
    InlineTile *m_anniversary = nullptr;
    QWidget *m_lunarBox = nullptr;
    DropDownBox *m_lunarMonth = nullptr;
    DropDownBox *m_lunarDay = nullptr;
    QLabel *m_preview_label = nullptr;
    QWidget *m_beforeBox = nullptr;
    SelectField *m_daysBefore = nullptr;
    SelectField *m_anniversaryTime = nullptr;
    SelectField *m_reminder = nullptr;
    QCheckBox *m_reminderSwitch = nullptr;
    FormField *m_budget = nullptr;
    QWidget *m_chips = nullptr;
    FlowLayout *m_chipFlow = nullptr;
    QPushButton *m_addPersons = nullptr;
    QLabel *m_noPersons = nullptr;
    AsyncSubmitButton *m_save = nullptr;
};
