/*
 * Wraps a TypeField so that its options follow the user's relation types and the shown type is
 * among them. A choice in the field goes through m_current to the owner's callback; a change in
 * the provider goes through refreshOptions() back into the field. The edit button runs
 * editTypes(), which waits for the editor dialog and carries renames and deletions over to this
 * field.
 */
#include "controls/relation_type_field.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/relation_types_editor.h"
#include "providers/relation_types_provider.h"
#include "services/fire_and_forget.h"
#include "utils/relation_types.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {
const QString kDefaultType = QStringLiteral("我的联系人");
}

// m_given keeps the type as passed, even when blank, while m_current holds what is shown. A type
// of spaces becomes the default, but the spaces around a real name are kept.
RelationTypeField::RelationTypeField(AppContext &app, QString type, std::function<void(const QString &)> onChanged,
                                     QString label, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_given(type)
    , m_current(type.trimmed().isEmpty() ? kDefaultType : type)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("relationTypeField"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    TypeField::Config config;
    config.label = label;
    config.icon = QStringLiteral("handshake");
    config.hint = QStringLiteral("选择关系");
    config.editIcon = QStringLiteral("edit");
    config.editTooltip = QStringLiteral("编辑关系类型");
    config.onEdit = [this] { startDetached(editTypes(), "RelationTypeField: edit"); };
    m_field = new TypeField(optionsFor(m_app.relationTypes().types(), m_current), m_current,
                            [this](const QString &value) {
                                m_current = value;
                                if (m_onChanged)
                                    m_onChanged(value);
                            },
                            config);
    column->addWidget(m_field);
    connect(&m_app.relationTypes(), &RelationTypesProvider::changed, this, &RelationTypeField::refreshOptions);
}

// Types A and B with current C give A, B, C; with current B they stay A, B. The caller's list is
// not altered, since the extra entry goes into a copy.
QList<TypeOption> RelationTypeField::optionsFor(const QStringList &types, const QString &current)
{
    QStringList all = types;
    if (!all.contains(current))
        all << current;
    QList<TypeOption> options;
    for (const QString &t : std::as_const(all))
        options.append({t, t, QString(), relationTypeIcon(t), relationTypeColor(t, QColor::fromRgba(Theme::kPrimary))});
    return options;
}

// Updates the field without calling m_onChanged, as the new type comes from the owner.
void RelationTypeField::setType(const QString &type)
{
    m_given = type;
    m_current = type.trimmed().isEmpty() ? kDefaultType : type;
    refreshOptions();
}

void RelationTypeField::refreshOptions()
{
    // The options go in first, so the value set next is already among them.
    m_field->setOptions(optionsFor(m_app.relationTypes().types(), m_current));
    m_field->setValue(m_current);
}

void RelationTypeField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_loaded)
        return;
    // The types are loaded on the first show only. The flag is raised before load(), so a show
    // event arriving meanwhile cannot start a second load.
    m_loaded = true;
    m_app.relationTypes().load();
    refreshOptions();
}

QCoro::Task<void> RelationTypeField::editTypes()
{
    QPointer<RelationTypeField> self(this);
    // Named before awaiting: a capturing lambda temporary inside a co_await
    // expression is destroyed twice by g++ 12.
    RelationTypesEditor::RenameAction onRename = [self](const QString &oldName, const QString &newName) {
        // The editor calls this while the dialog is still open. A rename concerns this field only
        // when it shows the old name, and the owner must then learn the new one.
        if (self && self->m_current == oldName) {
            self->m_current = newName;
            self->m_given = newName;
            if (self->m_onChanged)
                self->m_onChanged(newName);
            self->refreshOptions();
        }
    };
    QCoro::Task<bool> editing = RelationTypesEditor::open(m_app, this, std::move(onRename));
    const bool changed = co_await std::move(editing);
    // The field may have been destroyed during the wait, and an unchanged list needs no check.
    if (!self || !changed)
        co_return;
    const QStringList types = m_app.relationTypes().types();
    if (!m_given.isEmpty() && !types.contains(m_given)) {
        m_given = kDefaultType;
        m_current = kDefaultType;
        if (m_onChanged)
            m_onChanged(kDefaultType);
    }
    refreshOptions();
}
