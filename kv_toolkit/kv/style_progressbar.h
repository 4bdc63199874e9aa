#pragma once

#include <kv/dark_style.h>

#include <QString>
#include <QStyle>
#include <QStyleFactory>

namespace kv {

// The dark progress bar: the fusion style draws what the style sheet asks for
// on every platform. The style lives and dies with the widget.
template<class T>
void style_progressbar(T* widget)
{
    QStyle* style = QStyleFactory::create(QStringLiteral("fusion"));
    if (style) {
        style->setParent(widget);
        widget->setStyle(style);
    }
    widget->setStyleSheet(
        QStringLiteral("QProgressBar{    color: " KV_DARK_TEXT ";    background-color: " KV_DARK_BACKGROUND ";"
                       "    border: 2px solid rgb(55,63,61);    border-radius: 4px;    text-align: center;}"
                       "QProgressBar::chunk{    background-color: rgb(91,91,91);    width: 5px}"));
}

} // namespace kv
