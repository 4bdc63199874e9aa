#pragma once

#include <QString>

class QWidget;

namespace kv {

// Merges "name:value;" declarations into the widget's own style sheet as plain
// text: a declaration whose "name:" occurs anywhere in the sheet replaces the
// first occurrence, any other is appended at the end. Selectors and braces are
// not understood. A final ";" is appended to declarations when missing.
void merge_style_sheet(QWidget* widget, QString& declarations);

} // namespace kv
