/*
 * A QLineEdit with a dark style sheet whose border colour is rebuilt from border_color at
 * construction and on each set_border_color.
 */
#include <kv/dark_style.h>
#include <kv/lineedit.h>

namespace kv {

lineedit::lineedit(QWidget* parent)
    : QLineEdit(parent)
{
    // Turns off the focus rectangle macOS draws around line edits.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    update_style();
}

lineedit::~lineedit() = default;

void lineedit::update_style()
{
    // %1 receives the colour as "r,g,b", so any alpha in border_color is dropped. The disabled
    // border stays a fixed grey, and "kv--lineedit" is how Qt style sheets write the namespaced
    // class kv::lineedit.
    const QString rgb = QStringLiteral("%1,%2,%3")
                            .arg(QString::number(border_color.red()), QString::number(border_color.green()),
                                 QString::number(border_color.blue()));
    setStyleSheet(QStringLiteral("kv--lineedit{    background:rgb(38,38,38);    color:" KV_DARK_TEXT ";    "
                                 "border: 1px solid rgb(%1);    selection-background-color:" KV_DARK_TEXT ";    "
                                 "selection-color: #000;}kv--lineedit:disabled{    border: 1px solid rgb(75,75,75);"
                                 "    background: " KV_DARK_BACKGROUND ";    color: rgb(100,100,100);}" KV_DARK_TOOLTIP)
                      .arg(rgb));
}

void lineedit::set_border_color(QColor const& color)
{
    border_color = color;
    update_style();
}

} // namespace kv
