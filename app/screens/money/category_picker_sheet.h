#pragma once

#include "models/transaction_category.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class BottomSheet;

// "选择收支项目": a bottom sheet over the top-level categories of one
// direction. A filter ("筛选项目...") keeps the top-level categories whose
// own name or one of whose subcategories' names contains it; each is an
// expandable entry (a badge with its first character on its colour) whose
// children are all its subcategories, or, without subcategories, itself.
// The chosen category carries a green check, and its parent starts
// expanded. "新增项目" asks for a name and creates a top-level category
// through `create`, which is then returned.
class CategoryPickerSheet {
public:
    struct Options {
        QList<TransactionCategory> tops;
        QList<TransactionCategory> all;
        QString direction; // "expense" or "income"
        QString selectedId;
        // Creates a category of the direction with the name; none when it
        // failed (the creator reports the failure).
        std::function<QCoro::Task<std::optional<TransactionCategory>>(QString name)> create;
    };

    static QCoro::Task<std::optional<TransactionCategory>> pick(QWidget *context, Options options);

    // The sheet's content, for tests and the look.
    class View;
};

class CategoryPickerSheet::View : public QObject {
    Q_OBJECT
public:
    explicit View(CategoryPickerSheet::Options options);
    BottomSheet *sheet() const { return m_sheet; }
    QLineEdit *filterField() const { return m_filter; }
    QTreeWidget *tree() const { return m_tree; }
    QLabel *noMatch() const { return m_noMatch; }
    void setFilter(const QString &text);
    const CategoryPickerSheet::Options &options() const { return m_options; }

signals:
    void chosen(const QString &categoryId);
    void addRequested();

private:
    void rebuild();

    CategoryPickerSheet::Options m_options;
    BottomSheet *m_sheet;
    QLineEdit *m_filter;
    QTreeWidget *m_tree;
    QLabel *m_noMatch;
};
