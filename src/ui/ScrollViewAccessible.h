#pragma once

#include <QString>

class QAbstractScrollArea;

namespace nimbra::ui {

// Makes the parts of a scrolling view (a CRichEditUI's text view) speak for the view: its scroll
// bars are named `name` (what they scroll), and its viewport, which Qt reports as focused
// whenever the view is, claims no focus of its own, so that one object alone has the focus.
void NameScrollViewParts(QAbstractScrollArea* view, const QString& name);

} // namespace nimbra::ui
