#pragma once

#include <QTextEdit>

namespace kv {

// Marks a text edit as the toolkit's, so style sheets can select it as kv--textedit.
class textedit : public QTextEdit
{
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;
};

} // namespace kv
