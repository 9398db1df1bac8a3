#pragma once

#include <QString>

#include <functional>

#include <optional>

class PersonService;
class QWidget;
class TaskService;
class TransactionService;

// The feature services the people screens call directly (relations, import,
// the linked tasks and money records): the process-wide instances unless a
// test published its own.
namespace PeopleServices {

PersonService &persons();
TaskService &tasks();
TransactionService &transactions();

void publishPersons(PersonService *service);
void publishTasks(TaskService *service);
void publishTransactions(TransactionService *service);

// The signed-in account as the people screens need it.
struct Account {
    std::optional<QString> token;
    QString userId;
    bool hasUser = false;
    bool loggedIn() const { return token.has_value() && hasUser; }
};
// The token and user of the published AuthProvider (nothing when none is
// published).
Account account();
// Tests: the account every screen sees instead of the AuthProvider's (none
// goes back to the AuthProvider).
void overrideAccount(std::optional<Account> account);

// Openers of the network views (relationship graph, path, mind map). They
// are set when those screens are wired in; while one is unset its button is
// shown disabled.
struct NetworkViews {
    std::function<void(QWidget *context)> openMindMap;
    std::function<void(QWidget *context, const QString &personId, const QString &name)> openGraph;
    std::function<void(QWidget *context, const QString &personId, const QString &name)> openPath;
};
NetworkViews &networkViews();
inline const QString kNetworkViewPending = QStringLiteral("人脉网络视图即将推出");

} // namespace PeopleServices
