#pragma once

#include "models/json.h"
#include "platform/contacts_store.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class ContactsPickerModel;
class NativeContactsService;
class PageTitleBar;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

// "从通讯录导入": lists the address book's contacts, marks those whose name
// is already held ("已导入"), lets the user tick some (search, select all)
// and returns them as person maps when closed by its import button.
class ContactsPickerScreen : public QWidget {
    Q_OBJECT
public:
    using Result = std::optional<std::vector<Json>>;

    // Pushes the picker over `context`'s page stack and waits for it: the
    // person maps of the chosen contacts, or none when the user backs out.
    static QCoro::Task<Result> pick(QWidget *context, QSet<QString> existingNames,
                                    NativeContactsService *service = nullptr);

    ContactsPickerScreen(QSet<QString> existingNames, NativeContactsService *service = nullptr,
                         QWidget *parent = nullptr);
    ~ContactsPickerScreen() override;

    // State, as the screen shows it.
    bool isLoading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    bool settingsNeeded() const { return m_settingsNeeded; }
    const QList<Contact> &allContacts() const { return m_all; }
    const QList<Contact> &shownContacts() const { return m_shown; }
    QList<QString> selectedIds() const { return m_selectedOrder; }
    bool isImported(const Contact &contact) const { return m_names.contains(contact.displayName); }

    // The operations of the screen.
    QCoro::Task<void> loadContacts();
    void filterContacts(const QString &text);
    void toggleSelection(const Contact &contact);
    void selectAll();
    // The person maps of the selected contacts, in the order of all contacts.
    std::vector<Json> chosenPersons() const;
    void confirm();

    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }
    QPushButton *importButton() const { return m_import; }
    QToolButton *selectAllButton() const { return m_selectAll; }
    QPushButton *errorButton() const { return m_errorButton; }

    // Set when the screen closes through its import button.
    std::shared_ptr<Result> resultSlot() const { return m_result; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    QCoro::Task<void> onErrorButton();

    QSet<QString> m_names;
    std::unique_ptr<NativeContactsService> m_ownService;
    NativeContactsService *m_service;
    std::shared_ptr<Result> m_result;

    QList<Contact> m_all;
    QList<Contact> m_shown;
    QSet<QString> m_selected;
    QList<QString> m_selectedOrder;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_settingsNeeded = false;
    bool m_started = false;
    bool m_shownDirty = false;

    PageTitleBar *m_bar;
    QToolButton *m_selectAll;
    QStackedWidget *m_body;
    QWidget *m_loadingPage;
    QWidget *m_errorPage;
    QLabel *m_errorLabel;
    QPushButton *m_errorButton;
    QWidget *m_emptyPage;
    QLabel *m_emptyLabel;
    QWidget *m_listPage;
    QLineEdit *m_search;
    QLabel *m_count;
    QListView *m_list;
    QStackedWidget *m_listStack;
    QWidget *m_noMatchPage;
    QLabel *m_noMatchLabel;
    ContactsPickerModel *m_model;
    QPushButton *m_import;
};
