#pragma once

#include "controls/page_width.h"

class QColor;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The frame pages are built in, beside the width rules of PageWidth.
//
//   QVBoxLayout *outer = PageColumn::fill(this);
//   outer->addWidget(new PageTitleBar(title));
//   PageColumn::Scroll body = PageColumn::scroll({.top = 12, .bottom = 24}, 10);
//   outer->addWidget(body.area, 1);
//   body.column->addWidget(...);
namespace PageColumn {

// Fills `page` with the page background (or `background`) and lays it out
// in one column without margins or spacing, its title bar on top.
QVBoxLayout *fill(QWidget *page);
QVBoxLayout *fill(QWidget *page, const QColor &background);

// A frameless scroll area over a column that PageWidth holds to the window's
// width rules with `options`, its items `spacing` apart.
struct Scroll {
    QScrollArea *area;
    QWidget *content;
    QVBoxLayout *column;
};
Scroll scroll(PageWidth::Options options, int spacing);

} // namespace PageColumn
