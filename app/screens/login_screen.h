#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class AppContext;
class AsyncSubmitButton;
class AuthProvider;
class BusyIndicator;
class FormField;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class ClockTimer;
class SegmentedSelector;

// The route "/": the only screen a signed-out user sees. Signs in with a
// login name and password (an unknown name is registered on the spot) or
// with a mobile number and an SMS code, can remember the login name and
// password, and on success starts a synchronisation and opens "/home".
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 60;
    static constexpr int kErrorPauseMs = 400;
    static constexpr int kSuccessDelayMs = 500;

    enum Method { Account = 0, Phone = 1 };

    explicit LoginScreen(AppContext &context, QWidget *parent = nullptr);
    ~LoginScreen() override;

    int method() const;
    void setMethod(int method);
    int countdown() const { return m_countdown; }
    bool isSendingCode() const { return m_sendingCode; }
    std::optional<QString> debugCode() const { return m_debugCode; }

    // The actions of the two buttons (also reachable by clicking them).
    QCoro::Task<void> requestCode();
    QCoro::Task<void> submit();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildCard();
    QWidget *buildAccountForm();
    QWidget *buildPhoneForm();
    void refreshFromAuth();
    void updateCodeButton();
    void updateDebugNote();
    void layoutCard();
    bool validateVisibleForm();
    void onRememberToggled(bool checked);
    QCoro::Task<void> loadRemembered();
    void tick();
    void showError(const QString &message);
    void showSuccess(const QString &message);

    AppContext &m_context;
    AuthProvider &m_auth;

    BusyIndicator *m_initBusy;
    QScrollArea *m_scroll;
    QWidget *m_card;
    SegmentedSelector *m_selector;
    QStackedWidget *m_forms;

    FormField *m_username;
    FormField *m_password;
    QCheckBox *m_remember;
    AsyncSubmitButton *m_accountSubmit;

    FormField *m_phone;
    FormField *m_code;
    QPushButton *m_codeButton;
    BusyIndicator *m_codeBusy;
    QWidget *m_debugNote;
    QLabel *m_debugText;
    AsyncSubmitButton *m_phoneSubmit;

    QLabel *m_footer;
    ClockTimer *m_ticker;
    int m_countdown = 0;
    bool m_sendingCode = false;
    bool m_submitting = false;
    std::optional<QString> m_debugCode;
};
