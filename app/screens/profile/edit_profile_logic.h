#pragma once

#include "models/json.h"
#include "providers/auth_provider.h"

#include <QString>

// What saving the profile editor does, without widgets.
namespace EditProfileLogic {

struct Form {
    QString nickname;
    QString username;
    QString bio;
    QString newPhone; // the phone editor's field
    QString code;
    QString boundPhone;
};

// A trimmed new number that is not empty and differs from the bound one.
bool isPhoneChange(const Form &form);

struct Save {
    enum class Kind {
        Close,  // nothing changed: the screen closes without a request
        Refuse, // `error` says why
        Send,   // `change` goes to AuthProvider::updateProfile
    };
    Kind kind = Kind::Close;
    QString error;
    AuthProvider::ProfileChange change;
    bool phoneChange = false;
};

// Nickname, user name, bio and code are trimmed; empty ones are left out of
// the change (none of them can be cleared to an empty text); a phone change
// needs a code of exactly 6 characters and sends the number and the code.
Save decideSave(const Json &record, const Form &form);

} // namespace EditProfileLogic
