#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class AppContext;
class PersonProvider;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The dialog "关系类型": add, rename, delete and reset the user's relation
// types. Renaming also moves every held person of the old type to the new
// name. The usage of a type is the number of held persons of that type.
class RelationTypesEditor : public QWidget {
    Q_OBJECT
public:
    using RenameAction = std::function<void(const QString &oldName, const QString &newName)>;

    // Opens the dialog over `context`; gives whether anything changed.
    static QCoro::Task<bool> open(AppContext &app, QWidget *context, RenameAction onRename = {});

    explicit RelationTypesEditor(AppContext &app, RenameAction onRename = {}, QWidget *parent = nullptr);

    QStringList types() const { return m_types; }
    QString notice() const { return m_notice; }
    bool hasChanged() const { return m_changed; }
    // Persons held by `persons` whose my_relation_type equals `type`.
    static int usageOf(const PersonProvider &persons, const QString &type);

    void add(const QString &text);
    void remove(const QString &type);
    // Asks for the new name (text prompt), then renames.
    QCoro::Task<void> rename(QString type);
    // Renames without asking.
    QCoro::Task<void> renameTo(QString type, QString newName);
    void resetToBuiltIn();

    QLineEdit *input() const { return m_input; }
    QSize sizeHint() const override;

signals:
    void done(bool changed);

private:
    AppContext &m_app;
    void reloadTypes();
    void setNotice(const QString &notice);
    void rebuildRows();
    bool save(const QStringList &types);

    RenameAction m_onRename;
    QStringList m_types;
    QString m_notice;
    bool m_changed = false;
    QLabel *m_noticeLabel;
    QVBoxLayout *m_rows;
    QLineEdit *m_input;
};
