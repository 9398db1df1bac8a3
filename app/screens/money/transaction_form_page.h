#pragma once

#include "models/transaction.h"
#include "screens/money/transaction_form_logic.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class AppContext;
class AsyncSubmitButton;
class FlowLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class SelectField;

// The page on which one income, expense or transfer is entered ("记一笔")
// or changed ("编辑记账"): a one-line quick entry read by the service's AI,
// the direction, the amount, the category, persons and account (income and
// expense), source and target accounts (transfer), the date with "今天" /
// "昨天", a note, tags, and "保存". Validation messages sit under their
// fields; a save while one runs is ignored. After a save the page closes
// and the provider already holds the change.
class TransactionFormPage : public QWidget {
    Q_OBJECT
public:
    TransactionFormPage(AppContext &ctx, std::optional<Transaction> transaction, QWidget *parent = nullptr);
    ~TransactionFormPage() override;

    bool isEditing() const { return m_editing.has_value(); }
    const TransactionFormLogic::State &state() const { return m_state; }
    TransactionFormLogic::Validation shownValidation() const { return m_validation; }
    bool isSaving() const { return m_saving; }

    // What the controls do.
    void setDirection(const QString &direction);
    void setDate(QDate date);
    void setCategory(const QString &id);
    void setAccount(const QString &id);
    void setTarget(const QString &id);
    void setPersons(const QStringList &ids);
    void addTag(const QString &text);
    void removeTag(const QString &text);
    QCoro::Task<void> loadReferenceData();
    QCoro::Task<bool> save();
    QCoro::Task<void> readQuickEntry();
    QCoro::Task<void> pickCategory();
    QCoro::Task<void> pickPersons();
    QCoro::Task<void> pickAccount();
    QCoro::Task<void> pickTarget();
    QCoro::Task<void> pickDate();

    QLineEdit *quickEntry() const { return m_quick; }
    QLineEdit *amountField() const { return m_amount; }
    QPlainTextEdit *noteField() const { return m_note; }
    QLineEdit *tagField() const { return m_tagInput; }
    AsyncSubmitButton *saveButton() const { return m_save; }
    QPushButton *directionButton(const QString &direction) const;
    SelectField *categoryField() const { return m_category; }
    SelectField *accountField() const { return m_account; }
    SelectField *targetField() const { return m_target; }
    SelectField *dateField() const { return m_date; }
    QLabel *errorLabel(const QString &field) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshPersons();
    void refreshTags();
    void showValidation(const TransactionFormLogic::Validation &v);
    QCoro::Task<std::optional<Account>> createAccount(QWidget *context);
    void close();

    AppContext &m_ctx;
    std::optional<Transaction> m_editing;
    TransactionFormLogic::State m_state;
    TransactionFormLogic::Validation m_validation;
    bool m_saving = false;
    bool m_reading = false;
    bool m_firstShown = false;

    QLineEdit *m_quick;
    QPushButton *m_readButton;
    QPushButton *m_expense;
    QPushButton *m_income;
    QPushButton *m_transfer;
    QLineEdit *m_amount;
    QLabel *m_amountError;
    QWidget *m_categoryBox;
    SelectField *m_category;
    QLabel *m_categoryError;
    QWidget *m_personsBox;
    QWidget *m_personsChips;
    FlowLayout *m_personsFlow;
    SelectField *m_account;
    QLabel *m_balance;
    QLabel *m_accountError;
    QWidget *m_targetBox;
    SelectField *m_target;
    QLabel *m_targetError;
    SelectField *m_date;
    QToolButton *m_quickDates;
    QPlainTextEdit *m_note;
    QWidget *m_tagsChips;
    FlowLayout *m_tagsFlow;
    QWidget *m_tagEntry;
    QLineEdit *m_tagInput;
    AsyncSubmitButton *m_save;
};
