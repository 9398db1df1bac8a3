// Transaction categories: the built-in two-level tree (without `user_id`,
// shared by everyone) followed by the user's own categories; the user adds
// categories of either direction, top-level or under a top-level category
// of the same direction.

#include "routes/routes.h"

#include "auth/secrets.h"
#include "http/json_input.h"
#include "logic/category_tree.h"
#include "logic/record_fields.h"
#include "routes/money_support.h"
#include "routes/route_support.h"
#include "store/record_store.h"

#include <QRegularExpression>

namespace srv::Routes {

namespace {

using namespace JsonInput;
using namespace RouteSupport;

const TableSpec &categories()
{
    return RecordTables::get(RecordTables::kTransactionCategories);
}

Response listCategories(Request &request)
{
    return Response::json(MoneySupport::allCategories(request));
}

// Checks the plain fields first, then opens the write and checks the new category against the
// existing tree, and finally inserts it and answers with the stored record. The trimmed name and
// the direction are written back into the JSON, because the insert takes its values from there.
Response createCategory(Request &request)
{
    Json category = tableFields(categories(), request.jsonObject());
    const QString name = requiredText(category, "name", QStringLiteral("项目名称")).trimmed();
    checkLength(name, 30, QStringLiteral("项目名称"));
    category["name"] = name.toStdString();
    const auto direction = enumMember(category, "direction", {QStringLiteral("income"), QStringLiteral("expense")},
                                      QStringLiteral("收支方向"));
    if (!direction)
        throw HttpError(400, QStringLiteral("请选择收支方向"));
    category["direction"] = direction->toStdString();
    // Colour is optional and may be empty. With or without the leading # is fine: "#FF8800" and
    // "FF8800" pass, "#F80" does not. The text is kept as sent.
    if (auto color = optText(category, "color"); color && !color->isEmpty()) {
        static const QRegularExpression hex(QStringLiteral("^#?[0-9A-Fa-f]{6}$"));
        if (!hex.match(*color).hasMatch())
            throw HttpError(400, QStringLiteral("颜色应为 # 加六位十六进制数字"));
    }
    if (auto icon = optText(category, "icon"))
        checkLength(*icon, 32, QStringLiteral("图标"));

    // Opened before the tree is read, so the parent check, the duplicate check and the insert
    // belong to the same write.
    UserWrite write(request.database(), request.userId());
    const Json all = MoneySupport::allCategories(request);
    const QString parentId = optText(category, "parent_id").value_or(QString());
    if (parentId.isEmpty()) {
        category["parent_id"] = nullptr;
    } else {
        const Json *parent = logic::findCategory(all, parentId);
        if (!parent || !logic::isActive(*parent))
            throw HttpError(400, QStringLiteral("上级项目不存在"));
        // A parent that has a parent itself would give a third level, so only top-level categories
        // qualify.
        if (!logic::textOf(logic::field(*parent, "parent_id")).isEmpty())
            throw HttpError(400, QStringLiteral("只能在一级项目下新增子项目"));
        if (logic::enumOf(logic::field(*parent, "direction")) != *direction)
            throw HttpError(400, QStringLiteral("上级项目与收支方向不符"));
    }
    // A name must be unique only among siblings of one direction. "Other" may exist under two
    // different parents, or once as income and once as expense. For a top-level category parentId
    // is empty, which is compared with the other category's parent read as text.
    for (const Json &other : all) {
        if (logic::textOf(logic::field(other, "name")) == name
            && logic::enumOf(logic::field(other, "direction")) == *direction
            && logic::textOf(logic::field(other, "parent_id")) == parentId)
            throw HttpError(400, QStringLiteral("已有同名的收支项目"));
    }
    const QString id = Secrets::newId();
    RecordStore store(request.database(), categories());
    store.insert(request.userId(), id, RecordCodec::fieldValues(categories(), category), true,
                 write.clock().next(categories()));
    write.commit();
    // Read back from the store, so the answer shows the record as saved and not as sent.
    return Response::json(*store.find(request.userId(), id));
}

} // namespace

void addCategoryRoutes(Router &router)
{
    router.get(QStringLiteral("/transaction-categories"), listCategories);
    router.post(QStringLiteral("/transaction-categories"), createCategory);
}

} // namespace srv::Routes
