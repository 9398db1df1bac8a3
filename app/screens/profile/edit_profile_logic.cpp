/*
 * Turns the editor's form and the stored user record into one decision: refuse, close or send.
 * decideSave() tests the phone code first, then looks for unchanged text, and only then fills the
 * change, so a new number without a full code holds back the other edits too.
 */
#include "screens/profile/edit_profile_logic.h"

namespace EditProfileLogic {

namespace {
QString recordText(const Json &record, const char *key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    return it == record.end() ? QString() : jStr(*it);
}
std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

bool isPhoneChange(const Form &form)
{
    const QString phone = form.newPhone.trimmed();
    return !phone.isEmpty() && phone != form.boundPhone;
}

Save decideSave(const Json &record, const Form &form)
{
    const QString nickname = form.nickname.trimmed();
    const QString username = form.username.trimmed();
    const QString bio = form.bio.trimmed();
    const QString code = form.code.trimmed();
    Save save;
    save.phoneChange = isPhoneChange(form);
    if (save.phoneChange && code.size() != 6) {
        save.kind = Save::Kind::Refuse;
        save.error = QStringLiteral("请输入 6 位验证码");
        return save;
    }
    // A phone change skips this comparison and is sent even when the three texts are unchanged. A
    // key missing from the record reads as empty, so an empty box matches it.
    if (!save.phoneChange && nickname == recordText(record, "nickname") && username == recordText(record, "username")
        && bio == recordText(record, "bio")) {
        save.kind = Save::Kind::Close;
        return save;
    }
    save.kind = Save::Kind::Send;
    save.change.bio = unlessEmpty(bio);
    save.change.nickname = unlessEmpty(nickname);
    save.change.username = unlessEmpty(username);
    if (save.phoneChange) {
        save.change.phone = form.newPhone.trimmed();
        save.change.verificationCode = code;
    }
    return save;
}

} // namespace EditProfileLogic
