/*
 * Binds the people list to its model and delegate, and decides which rows carry swipe and menu
 * actions.
 */
#include "screens/people/person_list_view.h"

#include "config/theme.h"
#include "screens/people/person_list_delegate.h"
#include "screens/people/person_list_model.h"

PersonListView::PersonListView(PersonListModel *model, QWidget *parent)
    : SwipeListView(parent)
    , m_model(model)
    , m_delegate(new PersonListDelegate(this))
{
    setObjectName(QStringLiteral("personList"));
    setAccessibleName(QStringLiteral("联系人列表"));
    setModel(model);
    setRowDelegate(m_delegate);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor::fromRgba(Theme::kSurface));
    setPalette(pal);
}

bool PersonListView::isActionRow(int row) const
{
    // The range check runs first, so kindAt is not asked about row -1 or a row past the end.
    return row >= 0 && row < m_model->rowCount() && m_model->kindAt(row) == PersonListModel::RowKind::Person;
}
