/*
 * Checks the password form field by field without stopping at the first problem, so several
 * messages can appear at once.
 */
#include "screens/profile/change_password_logic.h"

namespace ChangePasswordLogic {

Errors validate(const Input &input)
{
    Errors errors;
    if (input.phonePath) {
        // Spaces around the code don't count, so " 12345" has five characters and fails. The
        // passwords are taken exactly as typed.
        if (input.code.trimmed().size() != 6)
            errors.code = QStringLiteral("请输入 6 位验证码");
    } else if (input.oldPassword.isEmpty()) {
        errors.oldPassword = QStringLiteral("请输入原密码");
    }
    if (input.newPassword.isEmpty())
        errors.newPassword = QStringLiteral("请输入新密码");
    else if (input.newPassword.size() < 6)
        errors.newPassword = QStringLiteral("密码至少 6 位");
    if (input.confirmation.isEmpty())
        errors.confirmation = QStringLiteral("请输入确认新密码");
    else if (input.confirmation != input.newPassword)
        errors.confirmation = QStringLiteral("两次输入不一致");
    return errors;
}

} // namespace ChangePasswordLogic
