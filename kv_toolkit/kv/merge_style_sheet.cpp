/*
 * Merges semicolon-terminated declarations into a widget's style sheet by plain text search, then
 * sets the merged sheet back on the widget. declarations is changed in the caller's string too.
 */
#include <kv/merge_style_sheet.h>

#include <QWidget>

namespace kv {

void merge_style_sheet(QWidget* widget, QString& declarations)
{
    if (declarations.isEmpty())
        return;
    if (!declarations.endsWith(QLatin1Char(';')))
        declarations += QLatin1Char(';');

    QString sheet = widget->styleSheet();
    int pos = 0;
    // The appended ";" means indexOf always finds one, so end never falls before pos. With the
    // sheet "color:red;" and declarations "color:blue;margin:2px", the result is
    // "color:blue;margin:2px;".
    while (pos < declarations.size()) {
        const int end = declarations.indexOf(QLatin1Char(';'), pos);
        const QString declaration = declarations.mid(pos, end - pos + 1);
        pos = end + 1;

        const int colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue; // not a declaration: nothing to key it by
        const QString key = declaration.left(colon + 1);
        const int at = sheet.indexOf(key);
        if (at < 0) {
            sheet += declaration;
            continue;
        }
        const int semicolon = sheet.indexOf(QLatin1Char(';'), at + key.size());
        // an unterminated last declaration runs to the end of the sheet
        const int length = semicolon < 0 ? sheet.size() - at : semicolon - at + 1;
        // An identical declaration leaves the text as it is, though the sheet is still set again
        // below.
        if (sheet.midRef(at, length) != declaration)
            sheet.replace(at, length, declaration);
    }
    widget->setStyleSheet(sheet);
}

} // namespace kv
