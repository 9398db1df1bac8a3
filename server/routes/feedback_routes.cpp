// Feedback from the profile tab.

#include "routes/routes.h"

#include "auth/secrets.h"
#include "http/json_input.h"
#include "store/sql_connection.h"
#include "util/timestamp.h"

namespace srv::Routes {

namespace {

using namespace JsonInput;

// Accepts feedback from signed-in and anonymous senders. Only the content is required; a missing
// subject or contact is stored as empty text.
Response submitFeedback(Request &request)
{
    const Json body = request.jsonObject();
    const QString content = optText(body, "content").value_or(QString()).trimmed();
    if (content.isEmpty())
        throw HttpError(400, QStringLiteral("请填写反馈内容"));
    checkLength(content, 5000, QStringLiteral("反馈内容"));
    // The default applies only when no category is given. One that is sent but empty is not in the
    // list below and gets a 400.
    const QString category = optText(body, "category").value_or(QStringLiteral("other")).trimmed();
    static const QStringList categories = {QStringLiteral("suggestion"), QStringLiteral("bug"),
                                           QStringLiteral("other")};
    if (!categories.contains(category))
        throw HttpError(400, QStringLiteral("反馈类型不正确"));
    const QString subject = optText(body, "subject").value_or(QString()).trimmed();
    checkLength(subject, 200, QStringLiteral("标题"));
    const QString contact = optText(body, "contact").value_or(QString()).trimmed();
    checkLength(contact, 200, QStringLiteral("联系方式"));

    const QString id = Secrets::newId();
    // The user id is null for an anonymous sender. The values must stay in the order of the column
    // list, because the placeholders are matched by position.
    request.database().exec(
        QStringLiteral("INSERT INTO feedback (id, user_id, category, subject, contact, content, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {id, request.auth ? QVariant(request.auth->userId) : nullText(), category, subject, contact, content,
         Timestamp::now()});
    Json answer = Json::object();
    answer["id"] = id.toStdString();
    answer["status"] = "received";
    return Response::json(answer);
}

} // namespace

void addFeedbackRoutes(Router &router)
{
    router.post(QStringLiteral("/feedback"), submitFeedback, {Access::OptionalUser, 64 * 1024, {}, RateClass::Feedback});
}

} // namespace srv::Routes
