#pragma once

#include <QString>

// The checks of the password screen, without widgets. Each message belongs
// under its field; an empty text means the field is fine.
namespace ChangePasswordLogic {

struct Input {
    bool phonePath = false; // a phone number is bound: the SMS code replaces the old password
    QString oldPassword;
    QString code;
    QString newPassword;
    QString confirmation;
};

struct Errors {
    QString oldPassword;
    QString code;
    QString newPassword;
    QString confirmation;
    bool ok() const
    {
        return oldPassword.isEmpty() && code.isEmpty() && newPassword.isEmpty() && confirmation.isEmpty();
    }
};

Errors validate(const Input &input);

} // namespace ChangePasswordLogic
