#pragma once

#include <map>
#include <string>

class QString;
class QWidget;

namespace kv::qt {

// A Qt style sheet as selectors mapped to their declarations. Declarations read
// from text go to the empty selector, which always exists and sorts first; keys
// are ordered byte by byte, so upper case comes before lower case.
class stylesheet
{
public:
    using declarations = std::map<std::string, std::string>;

    explicit stylesheet(QString const& text);

    // Reads "name:value;" pieces. Names and values are kept exactly as written;
    // braces mean nothing here, and a later name replaces an earlier one.
    void set(std::string const& text);
    std::string to_string() const;
    void apply(QWidget* widget) const;

    std::map<std::string, declarations> selectors;
};

} // namespace kv::qt
