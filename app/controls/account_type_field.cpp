/*
 * Wraps a TypeField whose options can grow while it is shown. m_options and m_value hold what the
 * caller or user supplied, and refresh() derives m_offered from them and pushes the result into
 * the field, so code that changes either must call refresh() afterwards. A pick goes through
 * choose(), and a new kind through the addType() coroutine; both report to m_onChanged, while
 * setValues() does not call it itself.
 */
#include "controls/account_type_field.h"

#include "controls/app_dialogs.h"
#include "services/fire_and_forget.h"
#include "utils/account_types.h"

#include <QPointer>
#include <QVBoxLayout>

AccountTypeField::AccountTypeField(QString value, QStringList options,
                                   std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_options(std::move(options))
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("accountTypeField"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    TypeField::Config config;
    config.label = QStringLiteral("账户类型");
    config.icon = QStringLiteral("account_balance_wallet");
    config.editIcon = QStringLiteral("add");
    config.editTooltip = QStringLiteral("新增类型");
    // The click handler cannot await the coroutine, so its task is handed to startDetached().
    config.onEdit = [this] { startDetached(addType(), "AccountTypeField: add"); };
    m_field = new TypeField({}, QString(), [this](const QString &v) { choose(v); }, config);
    column->addWidget(m_field);
    refresh();
}

QStringList AccountTypeField::offeredFor(const QStringList &options, const QString &value)
{
    // Options a, b with value c give a, b, c. An empty value adds nothing, so with no options the
    // result is just "cash"; it is never empty, and refresh() can call first() on it.
    QStringList offered = options;
    if (!value.isEmpty() && !offered.contains(value))
        offered << value;
    if (offered.isEmpty())
        offered << QStringLiteral("cash");
    return offered;
}

void AccountTypeField::setValues(const QString &value, const QStringList &options)
{
    m_value = value;
    m_options = options;
    refresh();
}

// Showing the first option leaves m_value untouched: with an empty value and no options the field
// shows "cash" while value() stays empty until a choice is made.
void AccountTypeField::refresh()
{
    m_offered = offeredFor(m_options, m_value);
    QList<TypeOption> options;
    for (const QString &v : std::as_const(m_offered))
        options << TypeOption{v, accountTypeLabel(v), {}, std::nullopt, QColor()};
    m_field->setOptions(options);
    // The first option is shown when the value is not among them.
    m_field->setValue(m_offered.contains(m_value) ? m_value : m_offered.first());
}

void AccountTypeField::choose(const QString &value)
{
    m_value = value;
    if (m_onChanged)
        m_onChanged(value);
}

QCoro::Task<void> AccountTypeField::addType()
{
    // The field may be destroyed while the prompt is open, so the guard is tested after the
    // co_await before a member is used.
    QPointer<AccountTypeField> self(this);
    QCoro::Task<std::optional<QString>> asking = showTextPrompt(
        this, QStringLiteral("创建"), QStringLiteral("类型名称，如：投资"), QStringLiteral("新增账户类型"));
    const std::optional<QString> name = co_await std::move(asking);
    if (!self || !name)
        co_return;
    // A name that is already an option is not added twice, only selected. The field is refreshed
    // before the callback, which therefore sees the new state.
    if (!m_options.contains(*name))
        m_options << *name;
    m_value = *name;
    refresh();
    if (m_onChanged)
        m_onChanged(*name);
}
