/*
 * Lets the user search for and choose persons by mouse or keyboard. Typing goes through
 * onQueryChanged(), which refreshes the rows at once and, given a service, starts a delayed search
 * whose answer refreshes them again. Clicks and keys meet in choose(); from there single mode
 * finishes immediately, while multi mode toggles ids until commit(). The sheet's m_selected is the
 * one record of the selection, and the model reads it through a pointer. Persons are passed to
 * upsertPersons before finished is emitted.
 */
#include "controls/person_picker_sheet.h"

#include "config/theme.h"
#include "controls/busy_indicator.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"
#include "controls/row_painter.h"
#include "services/fire_and_forget.h"
#include "services/person_service.h"
#include "utils/clock_timer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Empty parts are left out before joining, so a person with only a company or only a title gets no
// stray separator.
QString subtitleOf(const Person &p)
{
    QStringList parts;
    if (!p.company().isEmpty())
        parts << p.company();
    if (!p.title().isEmpty())
        parts << p.title();
    return parts.join(QStringLiteral(" · "));
}

// Paints a row with one of three leads: a block icon for the "不关联" row, a checkbox in multi mode,
// or a disc with the first character of the name in single mode.
class PickerDelegate : public QStyledItemDelegate {
public:
    PickerDelegate(bool multi, QListView *view) : QStyledItemDelegate(view), m_multi(multi), m_view(view) {}

    // The row whose choice Enter makes from the search field gets the focus
    // ring as well as the focused list's current row.
    void setKeyboardRow(int row) { m_keyboardRow = row; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), 58};
    }

    // Trailing width is set aside only for a row that draws a check mark there; in multi mode the
    // checkbox in the lead shows the selection instead.
    static RowPainter::Spec spec(bool hasSubtitle, bool checkMark)
    {
        RowPainter::Spec s;
        s.leadInset = 20;
        s.leadSize = 32;
        s.leadGap = 14;
        s.endInset = 20;
        s.trailingWidth = checkMark ? 22 : 0;
        s.trailingHeight = 22;
        s.trailingGap = 8;
        s.hasSubtitle = hasSubtitle;
        return s;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const bool selected = index.data(PersonPickerModel::SelectedRole).toBool();
        const bool none = index.data(PersonPickerModel::NoneRowRole).toBool();
        const QColor primary = QColor::fromRgba(Theme::kPrimary);
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, QColor::fromRgba(Theme::kRowHover));
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString subtitle = index.data(PersonPickerModel::SubtitleRole).toString();
        const RowPainter::Layout l = RowPainter::layout(r, spec(!subtitle.isEmpty(), !m_multi && selected));
        const QRectF lead(l.lead);
        if (none) {
            MaterialIcon::paint(*p, lead, u"block", QColor::fromRgba(Theme::kTextMuted), 22);
        } else if (m_multi) {
            // Centres the 20 px box in the 32 px lead: 6 + 20 + 6.
            const QRectF box(lead.left() + 6, r.center().y() - 10, 20, 20);
            p->setPen(selected ? Qt::NoPen : QPen(QColor::fromRgba(Theme::kTextDisabled), 1.5));
            p->setBrush(selected ? primary : QColor(Qt::transparent));
            p->drawRoundedRect(box, 4, 4);
            if (selected)
                MaterialIcon::paint(*p, box, u"check", Qt::white, 18);
        } else {
            // A character outside the basic plane takes two UTF-16 units, so both are taken to
            // avoid painting half a pair. The empty test comes first because at(0) needs a
            // character.
            const QString first = name.isEmpty() ? QStringLiteral("?") : name.left(name.at(0).isHighSurrogate() ? 2 : 1);
            RowPainter::paintDisc(*p, lead, primary, first, Theme::font(14, QFont::Bold), 0.14);
        }
        if (!m_multi && selected)
            RowPainter::paintTrailingIcon(*p, l.trailing, QStringLiteral("check"), primary, 22);
        RowPainter::paintLines(*p, l, name, subtitle, RowPainter::lineStyle());
        // A model reset clears the view's current index without a currentChanged signal, so
        // m_keyboardRow may still hold an old row. Comparing with the view's own index keeps the
        // ring off it.
        const bool keyboard = index.row() == m_keyboardRow && m_view->currentIndex() == index;
        if ((option.state & QStyle::State_HasFocus) || keyboard)
            FocusRing::paint(*p, QRectF(r).adjusted(6, 2, -6, -2), 8);
        p->restore();
    }

private:
    bool m_multi;
    QListView *m_view;
    int m_keyboardRow = -1;
};

} // namespace

// The model keeps the pointer and does not own the list, so the list must outlive its use here.
// Whoever edits the list has to call selectionChanged(), as the model can't notice the edit.
PersonPickerModel::PersonPickerModel(const QStringList *selected, QObject *parent)
    : QAbstractListModel(parent), m_selected(selected)
{
}

// The reset makes the view drop its current row, so keyboard movement starts afresh after new rows
// arrive.
void PersonPickerModel::setRows(QList<Person> persons, bool noneRow)
{
    beginResetModel();
    m_persons = std::move(persons);
    m_noneRow = noneRow;
    endResetModel();
}

// Announces a changed role instead of resetting, which keeps the current row and scroll position
// while ids are toggled. With no rows there is no valid index range to report.
void PersonPickerModel::selectionChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

int PersonPickerModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list and has no children.
    return parent.isValid() ? 0 : int(m_persons.size()) + (m_noneRow ? 1 : 0);
}

QVariant PersonPickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Turns a view row into a position in m_persons. With the "不关联" row present, view row 0
    // becomes -1 and view row 1 becomes person 0; without it the numbers are equal.
    const int row = index.row() - (m_noneRow ? 1 : 0);
    if (row < 0) {
        switch (role) {
        case Qt::DisplayRole: return QStringLiteral("不关联");
        case NoneRowRole: return true;
        // "不关联" counts as selected exactly when no id is.
        case SelectedRole: return m_selected->isEmpty();
        case IdRole: return QString();
        default: return {};
        }
    }
    if (row >= m_persons.size())
        return {};
    const Person &p = m_persons[row];
    switch (role) {
    case Qt::DisplayRole: return p.name();
    case SubtitleRole: return subtitleOf(p);
    case Qt::AccessibleTextRole: return RowPainter::accessibleText({p.name(), subtitleOf(p)});
    case SelectedRole: return m_selected->contains(p.id());
    case NoneRowRole: return false;
    case IdRole: return p.id();
    default: return {};
    }
}

PersonPickerSheet::PersonPickerSheet(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_selected(m_options.selectedIds)
    , m_delay(new ClockTimer(this))
    , m_search(new QLineEdit)
    , m_busy(new BusyIndicator(18))
    , m_list(new QListView)
    , m_noMatch(new QLabel(QStringLiteral("无匹配联系人")))
    , m_spinnerPage(new QWidget)
    , m_model(new PersonPickerModel(&m_selected, this))
{
    setObjectName(QStringLiteral("personPickerSheet"));
    // Without this attribute a QWidget subclass doesn't paint the background given in its style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#personPickerSheet { background: white; border-top-left-radius: 20px;"
                                 " border-top-right-radius: 20px; }"));
    setMinimumHeight(460);
    // Cleans the ids handed in, keeping first occurrences in order: a, b, a and an empty id become
    // a, b. commit() can then return the list as it stands.
    m_selected.removeDuplicates();
    m_selected.removeAll(QString());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 8);
    column->setSpacing(8);
    auto *handle = new QWidget;
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #DDE1E6; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(20, 0, 12, 0);
    auto *title = new QLabel(m_options.title);
    setAccessibleName(m_options.title);
    title->setObjectName(QStringLiteral("pickerTitle"));
    title->setFont(Theme::font(Theme::kFontHeadline, QFont::Bold));
    head->addWidget(title, 1);
    // Multi mode needs a confirm button because clicking a row only toggles it. In single mode a
    // click on a row already finishes, so only a close button is offered.
    if (m_options.multi) {
        auto *ok = new QPushButton(MaterialIcon::icon(u"check", QColor::fromRgba(Theme::kPrimary), 18),
                                   QStringLiteral("确定"));
        ok->setObjectName(QStringLiteral("pickerConfirm"));
        ok->setCursor(Qt::PointingHandCursor);
        Theme::setVariant(ok, "text");
        connect(ok, &QPushButton::clicked, this, &PersonPickerSheet::commit);
        head->addWidget(ok);
    } else {
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("pickerClose"));
        close->setIcon(MaterialIcon::icon(u"close", QColor::fromRgba(Theme::kTextSecondary), 22));
        close->setToolTip(QStringLiteral("关闭"));
        close->setAutoRaise(true);
        // An invalid QVariant marks closing without a choice, unlike the valid string sent by
        // chooseNone().
        connect(close, &QToolButton::clicked, this, [this] { emit finished(QVariant()); });
        head->addWidget(close);
    }
    column->addLayout(head);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    m_search->setObjectName(QStringLiteral("pickerSearchField"));
    m_search->setPlaceholderText(QStringLiteral("搜索姓名 / 公司 / 职位 / 电话"));
    m_search->addAction(MaterialIcon::icon(u"search", QColor::fromRgba(Theme::kTextMuted), 20), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(42);
    searchRow->addWidget(m_search, 1);
    m_busy->setVisible(false);
    searchRow->addWidget(m_busy);
    column->addLayout(searchRow);

    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setModel(m_model);
    auto *delegate = new PickerDelegate(m_options.multi, m_list);
    m_list->setItemDelegate(delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // The view's own selection is switched off because m_selected holds the choice; the current
    // index still works and carries the keyboard position.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Holds because the delegate gives every row the same 58 px height.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_noMatch->setObjectName(QStringLiteral("pickerNoMatch"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_noMatch, Theme::TextRole::Muted);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerPage);
    spinnerLayout->addWidget(new BusyIndicator(28), 0, Qt::AlignCenter);
    column->addWidget(m_list, 1);
    column->addWidget(m_noMatch);
    column->addWidget(m_spinnerPage);

    // The delay restarts with each change of the text, so a search goes out only after typing
    // pauses.
    m_delay->setSingleShot(true);
    m_delay->setInterval(kSearchDelayMs);
    connect(m_search, &QLineEdit::textChanged, this, &PersonPickerSheet::onQueryChanged);
    connect(m_list, &QListView::clicked, this, &PersonPickerSheet::choose);
    // Keyboard: the arrows move through the rows from the search field as in
    // the list; Enter (and Space in the list) chooses the current row.
    m_search->installEventFilter(this);
    m_list->installEventFilter(this);
    m_list->setFocusPolicy(Qt::StrongFocus);
    // Has to follow setModel(), which creates the selection model. The whole viewport is repainted
    // because the ring leaves one row and appears on another.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, delegate](const QModelIndex &i) {
        delegate->setKeyboardRow(i.row());
        m_list->viewport()->update();
    });
    refresh();
}

// The common path for clicks, Enter and Space, so the "不关联" row is told apart from persons in one
// place.
void PersonPickerSheet::choose(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (index.data(PersonPickerModel::NoneRowRole).toBool())
        chooseNone();
    else
        select(index.data(PersonPickerModel::IdRole).toString());
}

void PersonPickerSheet::moveCurrent(int step)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    // With no current row, the start lies just outside the list: Down goes from -1 to row 0, and
    // Up from rows to the last row. Larger steps are clamped, so with 5 rows Page Down gives -1 +
    // 8 = 7, then 4.
    const int current = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : (step > 0 ? -1 : rows);
    const int next = std::clamp(current + step, 0, rows - 1);
    m_list->setCurrentIndex(m_model->index(next, 0));
    m_list->scrollTo(m_model->index(next, 0));
}

// Returning true consumes the key, so the search field and the list don't also act on it. Space is
// taken only from the list, since in the search field it is text.
bool PersonPickerSheet::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_search || watched == m_list) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down: moveCurrent(1); return true;
        case Qt::Key_Up: moveCurrent(-1); return true;
        case Qt::Key_PageDown: moveCurrent(8); return true;
        case Qt::Key_PageUp: moveCurrent(-8); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A row reached with the arrows takes precedence over the first match.
            if (m_list->currentIndex().isValid()) {
                choose(m_list->currentIndex());
                return true;
            }
            // An empty query is excluded, so Enter in an untouched field doesn't pick whoever
            // happens to be listed first.
            if (watched == m_search && !m_query.isEmpty()) {
                // Enter in the search field takes the first match.
                for (int row = 0; row < m_model->rowCount(); ++row) {
                    const QModelIndex index = m_model->index(row, 0);
                    if (!index.data(PersonPickerModel::NoneRowRole).toBool()) {
                        choose(index);
                        return true;
                    }
                }
            }
            break;
        case Qt::Key_Space:
            if (watched == m_list && m_list->currentIndex().isValid()) {
                choose(m_list->currentIndex());
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A case-insensitive substring test on four fields; a query that is blank after trimming matches
// everyone.
bool PersonPickerSheet::matchesLocal(const Person &p, const QString &query)
{
    const QString q = query.trimmed().toLower();
    return p.name().toLower().contains(q) || p.company().toLower().contains(q) || p.title().toLower().contains(q)
           || p.phone().toLower().contains(q);
}

// Chooses the rows by precedence: the full list for an empty query, then a non-empty answer from
// the service, then local matches. An empty answer thus falls back to the persons already held.
QList<Person> PersonPickerSheet::filtered() const
{
    if (m_query.isEmpty())
        return m_options.persons;
    if (m_remote && !m_remote->isEmpty())
        return *m_remote;
    QList<Person> out;
    for (const Person &p : m_options.persons) {
        if (matchesLocal(p, m_query))
            out.append(p);
    }
    return out;
}

// Looks in the service's answer first, then in the held persons. When neither has the id, select()
// and commit() skip that person's upsert but still return the id.
std::optional<Person> PersonPickerSheet::personById(const QString &id) const
{
    if (m_remote) {
        for (const Person &p : *m_remote) {
            if (p.id() == id)
                return p;
        }
    }
    for (const Person &p : m_options.persons) {
        if (p.id() == id)
            return p;
    }
    return std::nullopt;
}

void PersonPickerSheet::onQueryChanged(const QString &text)
{
    m_query = text.trimmed();
    m_delay->stop();
    // Each query connects its own lambda below. Without this, typing "ab" would leave the one for
    // "a" connected, and a single timeout would run both searches.
    disconnect(m_delay, &ClockTimer::timeout, this, nullptr);
    if (!m_query.isEmpty() && m_options.search) {
        // Set before the request is sent, so during the delay an empty result shows the spinner,
        // not "无匹配联系人".
        m_searching = true;
        const QString query = m_query;
        // The number is taken when the timer fires, so only searches actually started are counted.
        connect(m_delay, &ClockTimer::timeout, this, [this, query] { runSearch(query, ++m_requests); });
        m_delay->start();
    } else {
        m_remote.reset();
        m_searching = false;
    }
    refresh();
}

void PersonPickerSheet::runSearch(QString query, int request)
{
    // The lambda captures nothing: what it needs after the await arrives as parameters, which live
    // in the coroutine frame, while the lambda object itself is gone once runSearch() returns.
    auto search = [](QPointer<PersonPickerSheet> self, PersonService *service, QString query,
                     int request) -> QCoro::Task<void> {
        // Stays empty if the search throws, which leaves m_remote as it was. A search that
        // succeeds with no matches stores an empty list instead.
        std::optional<QList<Person>> found;
        try {
            found = co_await service->searchPersons(query);
        } catch (const std::exception &) {
        }
        // The sheet may be gone by now, so self is tested before it is read. If request 2 started
        // while 1 was pending, the answer to 1 is dropped here.
        if (!self || request != self->m_requests)
            co_return;
        if (found)
            self->m_remote = *found;
        self->m_searching = false;
        self->refresh();
    };
    startDetached(search(QPointer<PersonPickerSheet>(this), m_options.search, query, request), "PersonPicker: search");
}

void PersonPickerSheet::select(const QString &id)
{
    if (m_options.multi) {
        // Selecting again removes the id, and adding puts it last, so the list keeps selection
        // order: toggling a twice in a, b gives b, a.
        if (m_selected.contains(id))
            m_selected.removeAll(id);
        else
            m_selected.append(id);
        m_model->selectionChanged();
        return;
    }
    // The upsert comes before finished, so the caller gets the id after the person has been handed
    // over.
    if (const std::optional<Person> p = personById(id); p && m_options.upsertPersons)
        m_options.upsertPersons({p->map()});
    emit finished(id);
}

void PersonPickerSheet::chooseNone()
{
    // An empty string still makes a valid QVariant, which lets the caller tell "不关联" from closing
    // the sheet.
    emit finished(QString(""));
}

// Upserts those selected persons that can be found, then finishes with all selected ids, including
// any not found. An empty selection finishes too, with an empty list.
void PersonPickerSheet::commit()
{
    std::vector<Json> found;
    for (const QString &id : std::as_const(m_selected)) {
        if (const std::optional<Person> p = personById(id))
            found.push_back(p->map());
    }
    if (!found.empty() && m_options.upsertPersons)
        m_options.upsertPersons(found);
    emit finished(m_selected);
}

// Brings rows and visibility in line with the query and search state; it runs after construction,
// on each query change and when an accepted answer arrives.
void PersonPickerSheet::refresh()
{
    m_busy->setVisible(m_searching);
    const QList<Person> shown = filtered();
    const bool noneRow = !m_options.multi && m_options.allowNone;
    m_model->setRows(shown, noneRow);
    // With no person shown: the "不关联" row alone (single mode), then a
    // spinner while searching or "无匹配联系人".
    const bool empty = shown.isEmpty();
    m_list->setVisible(!empty || noneRow);
    // The cap leaves room for the single 58 px "不关联" row, so the spinner or the label sits right
    // below it; persons in the list lift the cap.
    m_list->setMaximumHeight(empty ? 60 : QWIDGETSIZE_MAX);
    m_spinnerPage->setVisible(empty && m_searching);
    m_noMatch->setVisible(empty && !m_searching);
    layout()->invalidate();
}
