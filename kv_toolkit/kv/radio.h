#pragma once

#include <QRadioButton>

namespace kv {

// Marks a radio button as the toolkit's, so style sheets can select it as kv--radio.
class radio : public QRadioButton
{
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
};

} // namespace kv
