#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The white body of a bottom sheet: rounded top corners, a grab handle, a
// heading with room for actions at its end, and a column for the content.
//
//   auto *sheet = new SheetFrame(QStringLiteral("选择收支项目"));
//   sheet->actions()->addWidget(addButton);
//   sheet->body()->addWidget(list);
//   ModalOverlay::open(this, sheet, ModalOverlay::Placement::Sheet);
class SheetFrame : public QWidget {
    Q_OBJECT
public:
    explicit SheetFrame(const QString &title, QWidget *parent = nullptr);

    QHBoxLayout *actions() const { return m_actions; }
    QVBoxLayout *body() const { return m_body; }
    QLabel *titleLabel() const { return m_title; }

    QSize sizeHint() const override { return {480, 560}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QHBoxLayout *m_actions;
    QVBoxLayout *m_body;
};
