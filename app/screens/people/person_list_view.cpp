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
    connect(this, &SwipeListView::rowActivated, this, &PersonListView::personActivated);
    connect(this, &SwipeListView::actionTriggered, this, [this](int row, int action) {
        if (action == Edit)
            emit editRequested(row);
        else if (action == Delete)
            emit deleteRequested(row);
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_delegate->setReveal(-1, 0.0); });
}

bool PersonListView::isActionRow(int row) const
{
    return row >= 0 && row < m_model->rowCount() && m_model->kindAt(row) == PersonListModel::RowKind::Person;
}
