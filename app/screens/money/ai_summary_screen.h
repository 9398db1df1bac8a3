#pragma once

#include "services/ai_summary_service.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <array>

class AppContext;
class QLabel;
class QPushButton;
class QStackedWidget;

// "AI 总结": the service's written review of the user's day ("日省"),
// month ("月省") or year ("年省"). Nothing is asked on opening; a tab tap,
// "生成 AI 总结" or "重新生成" asks for the selected kind, one request at a
// time (a request asked for while one runs is ignored). The answer is shown
// as selectable plain text and is not kept: a new request clears it, and
// leaving the page drops it (a request still running then ends unseen).
// Failures end in a 2-second message and an empty content.
class AISummaryScreen : public QWidget {
    Q_OBJECT
public:
    enum class Shown { Busy, Empty, Content };

    static constexpr int kKinds = 3;
    static inline const QString kTimedOut = QStringLiteral("AI 生成超时（模型繁忙），请稍后重试");
    static inline const QString kFailed = QStringLiteral("获取 AI 总结失败：");

    explicit AISummaryScreen(AppContext &ctx, QWidget *parent = nullptr);

    // "日省", "月省", "年省".
    static QString label(int index);
    static AISummaryService::Kind kind(int index);
    // "今日：2024-03-05", "月度：2024-03", "年度：2024".
    static QString dateLine(int index, QDate today);

    int selectedIndex() const { return m_index; }
    bool isBusy() const { return m_busy; }
    QString content() const { return m_content; }
    Shown shown() const;

    // Selects the kind and asks for it.
    void select(int index);
    // Asks for the selected kind (ignored while busy).
    QCoro::Task<void> request();

    AISummaryService &service() { return m_service; }
    QPushButton *tabButton(int index) const { return m_tabs[index]; }
    QPushButton *generateButton() const { return m_generate; }
    QPushButton *regenerateButton() const { return m_regenerate; }
    QLabel *contentLabel() const { return m_text; }
    QLabel *emptyLabel() const { return m_emptyText; }

private:
    void refresh();

    AppContext &m_ctx;
    AISummaryService m_service;
    int m_index = 0;
    bool m_busy = false;
    QString m_content;

    std::array<QPushButton *, kKinds> m_tabs{};
    QStackedWidget *m_body;
    QLabel *m_kindIcon;
    QLabel *m_kindTitle;
    QLabel *m_dateLine;
    QWidget *m_withContent;
    QWidget *m_withoutContent;
    QLabel *m_text;
    QLabel *m_emptyText;
    QPushButton *m_generate;
    QPushButton *m_regenerate;
};
