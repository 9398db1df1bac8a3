#pragma once

#include "models/json.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// Enumerations of the records. Each constant of the wire enumerations carries
// the text used in JSON and in the database (`wire()`), and where defined a
// Chinese label and a display colour. Usage reads like a plain enum:
//   TaskStatus s = TaskStatus::fromValue(task["status"]);
//   if (s == TaskStatus::completed) ... s.label() ... s.color()
// toString() gives "TaskStatus.completed" for logs.

class TaskStatus {
public:
    enum Value { pending, inProgress, completed, cancelled };
    constexpr TaskStatus(Value v = pending) : _v(v) {}
    constexpr operator Value() const { return _v; }

    QString wire() const;
    QString label() const;
    QColor color() const;
    QString toString() const;
    // The constant whose wire value equals the text form of `value`; pending
    // when none does (null included). The comparison is exact.
    static TaskStatus fromValue(const Json &value);
    static TaskStatus fromValue(const QString &value);
    static TaskStatus fromValue(const char *value) { return fromValue(QString::fromUtf8(value)); }
    static QList<TaskStatus> values();

private:
    Value _v;
};

class TaskPriority {
public:
    enum Value { high, medium, low };
    constexpr TaskPriority(Value v = medium) : _v(v) {}
    constexpr operator Value() const { return _v; }

    QString wire() const;
    QString label() const;
    QColor color() const;
    QString toString() const;
    // Fallback: medium.
    static TaskPriority fromValue(const Json &value);
    static TaskPriority fromValue(const QString &value);
    static TaskPriority fromValue(const char *value) { return fromValue(QString::fromUtf8(value)); }
    static QList<TaskPriority> values();

private:
    Value _v;
};

class TransactionDirection {
public:
    enum Value { expense, income, transfer };
    constexpr TransactionDirection(Value v = expense) : _v(v) {}
    constexpr operator Value() const { return _v; }

    QString wire() const;
    QString label() const;
    QColor color() const;
    QString toString() const;
    // Fallback: expense.
    static TransactionDirection fromValue(const Json &value);
    static TransactionDirection fromValue(const QString &value);
    static TransactionDirection fromValue(const char *value) { return fromValue(QString::fromUtf8(value)); }
    static QList<TransactionDirection> values();

private:
    Value _v;
};

class TransactionType {
public:
    enum Value { business, social, daily, gift, other, transfer };
    constexpr TransactionType(Value v = other) : _v(v) {}
    constexpr operator Value() const { return _v; }

    QString wire() const;
    QString label() const;
    QString toString() const;
    // Fallback: other.
    static TransactionType fromValue(const Json &value);
    static TransactionType fromValue(const QString &value);
    static TransactionType fromValue(const char *value) { return fromValue(QString::fromUtf8(value)); }
    static QList<TransactionType> values();

private:
    Value _v;
};

class RelationEdgeType {
public:
    enum Value { myRelation, friend_, colleague, relative, classmate, client, partner, referrer, other };
    constexpr RelationEdgeType(Value v) : _v(v) {}
    constexpr operator Value() const { return _v; }

    QString wire() const;
    QString label() const;
    QColor color() const;
    QString toString() const;
    // The constant whose wire value equals `text`; none for null, the empty
    // text or any other text.
    static std::optional<RelationEdgeType> tryParse(const QString &text);
    static std::optional<RelationEdgeType> tryParse(const Json &value);
    static std::optional<RelationEdgeType> tryParse(const char *text) { return tryParse(QString::fromUtf8(text)); }
    static QList<RelationEdgeType> values();

private:
    Value _v;
};

// Enumerations that never leave the program.
enum class SyncStatus { idle, syncing, error };
enum class DownloadStatus { downloading, completed, failed, cancelled };
enum class OnboardingStepKind { normal, contactEntry };
enum class OnboardingCheck { none, person, task, transaction };

QString toString(SyncStatus value);
QString toString(DownloadStatus value);
QString toString(OnboardingStepKind value);
QString toString(OnboardingCheck value);
