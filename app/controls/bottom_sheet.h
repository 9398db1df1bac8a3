#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The white sheet that rises from the bottom of a window (inside a
// ModalOverlay): a drag handle, a bold title with room for actions (such as
// "新增项目") and an optional close button at its end, and the body. By default it is as tall as its content asks; with
// setHeightShare it takes that share of the window's height, and dragging
// its handle (or title row) resizes it within the given bounds.
//
//   auto *sheet = new BottomSheet(QStringLiteral("任务状态"));
//   sheet->body()->addWidget(list);
//   const QVariant chosen = co_await BottomSheet::show(this, sheet);
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    explicit BottomSheet(const QString &title, bool closeButton = true, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    // The row at the end of the title, before the close button.
    QHBoxLayout *actions() const { return m_actions; }
    QLabel *titleLabel() const { return m_title; }
    void setTitle(const QString &title);

    // Height as a share of the window's height, between `min` and `max`.
    void setHeightShare(double share, double min, double max);
    double heightShare() const { return m_share; }
    // Sets the share (kept within the bounds) and places the sheet.
    void resizeToShare(double share);

    // Closes the overlay holding the sheet with `result`.
    void finish(const QVariant &result = {});

    QSize sizeHint() const override;

    // Opens `sheet` over the pages of `context` and waits for its result
    // (empty when dismissed).
    static QCoro::Task<QVariant> show(QWidget *context, BottomSheet *sheet);

signals:
    void closing();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int windowHeight() const;

    QLabel *m_title;
    QHBoxLayout *m_actions;
    QVBoxLayout *m_body;
    double m_share = 0.0;
    double m_min = 0.0;
    double m_max = 1.0;
    bool m_dragging = false;
    int m_pressY = 0;
    double m_pressShare = 0.0;
};
