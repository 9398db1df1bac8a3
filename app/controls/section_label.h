#pragma once

#include <QLabel>

// A small bold grey heading (13-point) above a group of fields.
class SectionLabel : public QLabel {
    Q_OBJECT
public:
    explicit SectionLabel(const QString &text, QWidget *parent = nullptr);
};
