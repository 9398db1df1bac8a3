/*
 * Sets out the interface of the profile editor, a ProfilePage that edits its own Json record and
 * reaches the rest of the program through AppContext. Loading, sending, saving and the avatar
 * change are declared as coroutines, while read-only accessors let callers follow the record, the
 * phone state and the busy flags without changing them.
 */
#pragma once

#include "models/json.h"
#include "screens/profile/edit_profile_logic.h"
#include "screens/profile/profile_page.h"

#include <QString>

#include <QCoroTask>

class AppContext;
class AsyncSubmitButton;
class AvatarView;
class DebugCodeNote;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SmsCodeButton;
class SmsCountdown;

// "编辑资料": nickname, user name, bio, and binding or changing the phone
// number with an SMS code, on a copy of the user record. Closes after a
// successful save, or at once when nothing changed.
class EditProfileScreen : public ProfilePage {
    Q_OBJECT
public:
    // The record is taken by value, so edits here don't reach the caller's Json; ProfileScreen
    // passes an empty object when it has no user.
    EditProfileScreen(AppContext &context, Json record, QWidget *parent = nullptr);
    ~EditProfileScreen() override;

    const Json &record() const { return m_record; }
    QString boundPhone() const { return m_bound; }
    bool isPhoneEditorOpen() const { return m_editorOpen; }
    bool isSaving() const { return m_saving; }
    bool isSending() const { return m_sending; }
    SmsCountdown *countdown() const { return m_countdown; }
    EditProfileLogic::Form form() const;

    void openPhoneEditor();
    void cancelPhoneEditor();
    QCoro::Task<void> requestCode();
    QCoro::Task<void> save();
    QCoro::Task<void> changeAvatar();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Held by reference, so the context has to outlive the screen.
    AppContext &m_context;
    QWidget *buildAvatarCard();
    QWidget *buildBasicCard();
    QWidget *buildSecurityCard();
    void refreshPhone();
    QCoro::Task<void> fetchBoundPhone();

    Json m_record;
    QString m_bound;
    bool m_editorOpen = false;
    bool m_saving = false;
    bool m_sending = false;
    bool m_started = false;
    // This pointer and the widget pointers below have no default value; the constructor has to set
    // them before anything reads them.
    SmsCountdown *m_countdown;

    AvatarView *m_avatar;
    QLineEdit *m_nickname;
    QLineEdit *m_username;
    QPlainTextEdit *m_bio;
    QLabel *m_phoneLine;
    QPushButton *m_phoneOpen;
    QWidget *m_phoneEditor;
    QLineEdit *m_phone;
    QWidget *m_codeRow;
    QLineEdit *m_code;
    SmsCodeButton *m_codeButton;
    DebugCodeNote *m_debugNote;
    AsyncSubmitButton *m_save;
};
