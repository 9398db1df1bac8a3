#pragma once

class QWidget;

// Tab order in reading order. Qt's default order is the order widgets were
// made in, so rows a form adds later (contact entries, tag chips) would
// come after its save button. chainInLayoutOrder() walks the layouts of
// `container` (boxes top to bottom and start to end, nested layouts and
// widgets' own layouts, a scroll area's page) and chains the focusable
// widgets it meets in that order; `last` (a button below, say) follows.
// Call it again after a rebuild adds or removes rows.
namespace TabOrder {

void chainInLayoutOrder(QWidget *container, QWidget *last = nullptr);

} // namespace TabOrder
