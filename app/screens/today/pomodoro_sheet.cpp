/*
 * Shows a focus timer for one task and a list from which to choose that task. The sheet owns a
 * PomodoroTimer; button clicks go to the timer, and its changed signal brings title, count, main
 * button and ring up to date, so the widgets keep no timer state of their own. The end of a phase
 * also raises a toast. The picker builds a button per open task and finishes its sheet with the
 * title clicked, which pick() hands back to the awaiting caller.
 */
#include "screens/today/pomodoro_sheet.h"

#include "config/theme.h"
#include "controls/app_toast.h"
#include "controls/material_icon.h"
#include "screens/today/pomodoro_timer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor kFocus(0x4A, 0x90, 0xD9);
const QColor kRest(0x6E, 0xCB, 0x62);
} // namespace

// Keeps a reference, so the timer must outlive every paint of the ring.
PomodoroRing::PomodoroRing(const PomodoroTimer &timer, QWidget *parent)
    : QWidget(parent)
    , m_timer(timer)
{
    setObjectName(QStringLiteral("pomodoroRing"));
    setMinimumSize(200, 200);
}

void PomodoroRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 16 pixels leave 8 on each side of the circle, enough for the outer half (5) of the 10
    // pixel pen.
    const int side = std::min(width(), height()) - 16;
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor color = m_timer.onBreak() ? kRest : kFocus;
    p.setPen(QPen(QColor(0xEE, 0xF0, 0xF3), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(ring);
    // Qt counts angles in sixteenths of a degree and turns clockwise for negative spans. At
    // progress 0.25 the span is -1440, a quarter turn from the top, where 90 * 16 starts the arc.
    const int span = int(-360.0 * 16 * m_timer.progress());
    if (span != 0) {
        p.setPen(QPen(color, 10, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, 90 * 16, span);
    }
    // Figures in equal cells: the widest digit sets the cell.
    QFont digits = Theme::font(44, QFont::Bold);
    p.setFont(digits);
    const QFontMetrics fm(digits);
    int cell = 0;
    for (char d = '0'; d <= '9'; ++d)
        cell = std::max(cell, fm.horizontalAdvance(QLatin1Char(d)));
    const int colon = fm.horizontalAdvance(QLatin1Char(':'));
    const QString text = PomodoroTimer::timeText(m_timer.remaining());
    // The width is that of four digits and a colon, which fits timeText() up to 99:59; the longest
    // phase starts at 25:00. Longer text would run off centre.
    const int total = 4 * cell + colon;
    int x = int(ring.center().x()) - total / 2;
    // Raised by 10 pixels to make room for the caption drawn below the figures.
    const int top = int(ring.center().y()) - fm.height() / 2 - 10;
    p.setPen(QColor::fromRgba(Theme::kText));
    for (const QChar c : text) {
        const int w = c == u':' ? colon : cell;
        p.drawText(QRect(x, top, w, fm.height()), Qt::AlignCenter, QString(c));
        x += w;
    }
    p.setFont(Theme::font(Theme::kFontBody));
    p.setPen(QColor::fromRgba(Theme::kTextMuted));
    p.drawText(QRect(int(ring.left()), top + fm.height() + 2, int(ring.width()), 22), Qt::AlignCenter,
               m_timer.onBreak() ? QStringLiteral("休息") : QStringLiteral("专注"));
}

// The timer must be made before the ring, which takes a reference to it, so the members have to
// stay declared in that order. The other widgets start without a parent and get one when the
// layout is added to the sheet's body.
PomodoroSheet::PomodoroSheet(const QString &taskTitle, QWidget *parent)
    : BottomSheet(QStringLiteral("专注番茄钟"), true, parent)
    , m_timer(new PomodoroTimer({}, this))
    , m_ring(new PomodoroRing(*m_timer))
    , m_count(new QLabel)
    , m_main(new QPushButton)
    , m_reset(new QToolButton)
    , m_end(new QToolButton)
{
    setObjectName(QStringLiteral("pomodoroSheet"));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 0, 24, 8);
    body->setSpacing(10);
    auto *task = new QLabel(QStringLiteral("当前任务：") + taskTitle);
    task->setObjectName(QStringLiteral("pomodoroTask"));
    task->setWordWrap(true);
    Theme::setTextRole(task, Theme::TextRole::Secondary);
    body->addWidget(task);
    body->addWidget(m_ring, 0, Qt::AlignHCenter);
    m_count->setObjectName(QStringLiteral("pomodoroCount"));
    m_count->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_count, Theme::TextRole::Secondary);
    body->addWidget(m_count);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(24);
    controls->addStretch(1);
    // These buttons show an icon only, so the tooltip text is also their accessible name.
    const auto iconButton = [](QToolButton *b, const char *icon, const QString &tip, const QString &name) {
        b->setObjectName(name);
        b->setIcon(MaterialIcon::icon(QString::fromLatin1(icon), QColor::fromRgba(Theme::kTextSecondary), 26));
        b->setIconSize(QSize(26, 26));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
    };
    iconButton(m_reset, "replay", QStringLiteral("重置"), QStringLiteral("pomodoroReset"));
    iconButton(m_end, "stop", QStringLiteral("结束本轮"), QStringLiteral("pomodoroEnd"));
    m_main->setObjectName(QStringLiteral("pomodoroMain"));
    m_main->setMinimumSize(120, 44);
    m_main->setCursor(Qt::PointingHandCursor);
    controls->addWidget(m_reset);
    controls->addWidget(m_main);
    controls->addWidget(m_end);
    controls->addStretch(1);
    body->addLayout(controls);
    // The local layout hides the method of the same name, hence the explicit this.
    this->body()->addLayout(body);

    connect(m_main, &QPushButton::clicked, m_timer, &PomodoroTimer::toggle);
    connect(m_reset, &QToolButton::clicked, m_timer, &PomodoroTimer::reset);
    connect(m_end, &QToolButton::clicked, this, [this] { finish(); });
    // toggle() starts a paused timer, so it may be called here only while the timer runs. Stopping
    // it at closing keeps a phase from running out, with its toast, after the sheet has been
    // dismissed.
    connect(this, &BottomSheet::closing, m_timer, [this] {
        if (m_timer->running())
            m_timer->toggle();
    });
    connect(m_timer, &PomodoroTimer::changed, this, &PomodoroSheet::refresh);
    // The timer has already switched to the next phase and emitted changed when this arrives, so
    // the sheet shows the new phase by the time the toast appears. The flag names the phase that
    // ended, not the one now waiting.
    connect(m_timer, &PomodoroTimer::phaseEnded, this, [this](bool focus) {
        AppToastMessage message;
        message.text = focus ? QStringLiteral("恭喜完成 1 个番茄钟，休息一下吧")
                             : QStringLiteral("休息结束，开始新的一轮专注！");
        message.icon = QStringLiteral("timer");
        message.background = kFocus;
        // Without a toast host around the sheet the message is dropped; title and ring still show
        // the change.
        if (AppToastHost *host = AppToastHost::of(this))
            host->showMessage(message);
    });
    // The timer emits nothing until it is used, so the first texts and colours are set here.
    refresh();
}

QString PomodoroSheet::countText() const
{
    return m_count->text();
}

// Runs on every changed signal, which includes several ticks a second while the timer runs. It
// derives everything from the timer and may be called at any time.
void PomodoroSheet::refresh()
{
    const bool rest = m_timer->onBreak();
    setTitle(rest ? QStringLiteral("休息时间") : QStringLiteral("专注番茄钟"));
    m_count->setText(QStringLiteral("本轮完成 %1 个番茄钟").arg(m_timer->completed()));
    m_main->setText(m_timer->running() ? QStringLiteral("暂停") : QStringLiteral("开始"));
    m_main->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:22px;"
                                         "font-size:16px;font-weight:600;padding:0 24px;}")
                              .arg((rest ? kRest : kFocus).name()));
    // The ring reads the timer when it paints, so a repaint is all it needs.
    m_ring->update();
}

// The title is taken by value so that the coroutine holds its own copy, whatever becomes of the
// caller's string.
QCoro::Task<void> PomodoroSheet::open(QWidget *context, QString taskTitle)
{
    auto *sheet = new PomodoroSheet(taskTitle);
    co_await BottomSheet::show(context, sheet);
}

namespace PomodoroTaskPicker {

// Only builds the sheet; pick() shows it. The result of a click is passed through finish().
BottomSheet *build(const TodayLogic::QuadrantLists &quadrants)
{
    auto *sheet = new BottomSheet(QStringLiteral("选择任务开始番茄钟"));
    sheet->setObjectName(QStringLiteral("pomodoroPicker"));
    sheet->setHeightShare(0.4, 0.2, 0.7);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 8);
    column->setSpacing(2);
    const std::vector<PomodoroLogic::Group> groups = PomodoroLogic::pickerGroups(quadrants);
    // With no groups the loop below adds nothing, so this label is the whole content.
    if (groups.empty()) {
        auto *none = new QLabel(QStringLiteral("当前没有未完成的任务"));
        none->setObjectName(QStringLiteral("pomodoroPickerEmpty"));
        none->setAlignment(Qt::AlignCenter);
        Theme::setTextRole(none, Theme::TextRole::Muted);
        column->addWidget(none, 1);
    }
    for (const PomodoroLogic::Group &group : groups) {
        auto *heading = new QLabel(group.title);
        heading->setFont(Theme::font(Theme::kFontCaption, QFont::Bold));
        Theme::setTextRole(heading, Theme::TextRole::Secondary);
        heading->setContentsMargins(0, 10, 0, 4);
        column->addWidget(heading);
        for (const QString &title : group.tasks) {
            auto *row = new QPushButton;
            row->setObjectName(QStringLiteral("pomodoroPickerTask"));
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(40);
            row->setAccessibleName(title);
            row->setToolTip(title);
            // The row shows at most 520 pixels of the title, measured in the button's font before
            // the style sheet is set. The full title stays in the tooltip and the accessible name.
            row->setText(QFontMetrics(row->font()).elidedText(title, Qt::ElideRight, 520));
            row->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 12px;border:none;"
                                              "border-radius:8px;background:#F6F7F9;}"
                                              "QPushButton:hover{background:#E8F1FB;}"));
            // The title is captured by value because the groups are gone once build() returns. It
            // is the full title that is handed on, not the shortened text of the button.
            QObject::connect(row, &QPushButton::clicked, sheet, [sheet, title] { sheet->finish(title); });
            column->addWidget(row);
        }
    }
    // Takes up the spare height, so a few rows stay together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    sheet->body()->addWidget(scroll, 1);
    return sheet;
}

// The lists are taken by value, so they belong to the coroutine and do not depend on the caller.
QCoro::Task<std::optional<QString>> pick(QWidget *context, TodayLogic::QuadrantLists quadrants)
{
    BottomSheet *sheet = build(quadrants);
    const QVariant result = co_await BottomSheet::show(context, sheet);
    // An invalid QVariant means the sheet closed without a choice. A chosen title is never empty,
    // because pickerGroups() puts a placeholder in place of an empty one.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace PomodoroTaskPicker
