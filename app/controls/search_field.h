#pragma once

#include <QLineEdit>

// A search box: a line edit with a grey magnifier at its leading edge, a
// clear button while it holds text, and the hint as its placeholder.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    SearchField(const QString &objectName, const QString &placeholder, QWidget *parent = nullptr);
};
