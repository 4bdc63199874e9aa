/*
 * Parses declarations into the empty selector and writes every selector back as one style sheet
 * string.
 */
#include <kv/stylesheet.h>

#include <kv/split.h>

#include <QString>
#include <QWidget>

namespace kv::qt {

stylesheet::stylesheet(QString const& text)
{
    selectors[std::string()];
    set(text.toStdString());
}

void stylesheet::set(std::string const& text)
{
    declarations& bare = selectors[std::string()];
    split(text.data(), text.size(), ';', [&bare](array<char>& piece) {
        // Only the first colon splits, so "image:url(a:b)" keeps "url(a:b)" as its value.
        std::vector<std::string> parts =
            split_string(std::string(piece.data(), static_cast<size_t>(piece.size())), ':', 1);
        // Drops pieces without a colon or with an empty side, such as the empty piece after a
        // final ';'.
        if (parts.size() < 2 || parts[0].empty() || parts[1].empty())
            return;
        bare[parts[0]] = parts[1];
    });
}

std::string stylesheet::to_string() const
{
    std::string text;
    for (auto const& [selector, decls] : selectors) {
        if (decls.empty())
            continue;
        // The empty selector's declarations are written bare: {"": color red, "QLabel": margin
        // 1px} gives "color:red;QLabel{margin:1px;}\n".
        if (!selector.empty())
            text += selector + "{";
        for (auto const& [name, value] : decls) {
            text += name;
            text += ':';
            text += value;
            text += ';';
        }
        if (!selector.empty())
            text += "}\n";
    }
    return text;
}

void stylesheet::apply(QWidget* widget) const
{
    widget->setStyleSheet(QString::fromStdString(to_string()));
}

} // namespace kv::qt
