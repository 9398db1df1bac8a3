/*
 * A pressable form row that stores a person id and shows the matching name. The text is not
 * stored: refresh() looks it up anew after construction, after setSelectedId(), after a pick and
 * whenever the person provider reports a change. A left click starts pick(), which waits for the
 * picker, stores its answer and then tells the owner through the callback.
 */
#include "controls/person_select_field.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/material_icon.h"
#include "controls/person_picker.h"
#include "providers/person_provider.h"
#include "services/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

// m_value is made in the initializer list without a parent; adding it to the layout below gives it
// one.
PersonSelectField::PersonSelectField(AppContext &app, QString selectedId,
                                     std::function<void(const QString &)> onChanged, QString helpText, QWidget *parent)
    : QWidget(parent), m_app(app), m_selectedId(std::move(selectedId)), m_onChanged(std::move(onChanged)), m_value(new QLabel)
{
    setObjectName(QStringLiteral("personSelectField"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("personSelectBox"));
    box->setCursor(Qt::PointingHandCursor);
    box->setMinimumHeight(52);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#personSelectBox { background: white; border: 1px solid #DDE1E6; border-radius: 10px; }"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 6, 8, 6);
    auto *icon = new QLabel;
    icon->setPixmap(MaterialIcon::pixmap(u"people", QColor::fromRgba(Theme::kTextMuted), 20));
    icon->setStyleSheet(QStringLiteral("border: none;"));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *caption = new QLabel(QStringLiteral("关联联系人（可选）"));
    caption->setFont(Theme::font(11));
    caption->setStyleSheet(QStringLiteral("color: #5F6670; border: none;"));
    texts->addWidget(caption);
    m_value->setObjectName(QStringLiteral("personSelectValue"));
    m_value->setFont(Theme::font(Theme::kFontBody));
    texts->addWidget(m_value);
    row->addLayout(texts, 1);
    auto *arrow = new QLabel;
    arrow->setPixmap(MaterialIcon::pixmap(u"arrow_drop_down", QColor::fromRgba(Theme::kTextMuted), 22));
    arrow->setStyleSheet(QStringLiteral("border: none;"));
    row->addWidget(arrow);
    column->addWidget(box);
    if (!helpText.isEmpty()) {
        auto *help = new QLabel(helpText);
        help->setObjectName(QStringLiteral("personSelectHelp"));
        help->setWordWrap(true);
        help->setFont(Theme::font(Theme::kFontSmall));
        help->setStyleSheet(QStringLiteral("color: #8A9099; padding-left: 12px;"));
        column->addWidget(help);
    }
    // Persons may arrive or be renamed after the field is built, so the text follows the provider.
    connect(&m_app.persons(), &PersonProvider::changed, this, &PersonSelectField::refresh);
    refresh();
}

// Setting the id from code does not call m_onChanged; a pick does.
void PersonSelectField::setSelectedId(const QString &id)
{
    m_selectedId = id;
    refresh();
}

// Falls back to "不关联" in three cases: an empty id, an id that no held person has, and a held
// person with an empty name. m_selectedId is left as it is, so the name appears once such a person
// is held.
QString PersonSelectField::shownText() const
{
    if (!m_selectedId.isEmpty()) {
        for (const Person &p : m_app.persons().heldPersons()) {
            if (p.id() == m_selectedId) {
                const QString name = p.name();
                if (!name.isEmpty())
                    return name;
                break;
            }
        }
    }
    return QStringLiteral("不关联");
}

void PersonSelectField::refresh()
{
    const QString text = shownText();
    const bool none = text == QStringLiteral("不关联") && m_value;
    m_value->setText(text);
    m_value->setStyleSheet(none ? QStringLiteral("color: #8A9099; border: none;")
                                : QStringLiteral("color: #1F2329; border: none;"));
}

QCoro::Task<void> PersonSelectField::pick()
{
    QPointer<PersonSelectField> self(this);
    const std::optional<QString> result = co_await PersonPicker::pickSingle(m_app, this, m_selectedId);
    // The field may be destroyed while the picker is open, so self is tested before a member is
    // touched. No result leaves the id alone, while an empty string is a result and clears the
    // link.
    if (!self || !result)
        co_return;
    m_selectedId = *result;
    refresh();
    // Called last, so no member is used after the owner's code has run.
    if (m_onChanged)
        m_onChanged(*result);
}

void PersonSelectField::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        startDetached(pick(), "PersonSelectField: pick");
}

void PersonSelectField::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}
