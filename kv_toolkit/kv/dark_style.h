#pragma once

// The dark look's colours and the rules that many widgets repeat. They are
// string literals, not QStrings, so that a style sheet stays one literal:
// QStringLiteral("QDialog{background-color:" KV_DARK_BACKGROUND ";}").
// Style sheets are compared as text; every character here counts.

#define KV_DARK_BACKGROUND "rgb(47,47,47)"
#define KV_DARK_TEXT "rgb(198,213,210)"
// Frames of tool tips, fields and check boxes.
#define KV_DARK_FRAME "rgb(99,99,99)"
// The text of a disabled button.
#define KV_DARK_DISABLED_TEXT "rgba(129,136,133,50%)"
// Room around the text of a dialog's push buttons, framed or flat.
#define KV_DARK_DIALOG_BUTTON_PADDING                                                                                  \
    "padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "

#define KV_DARK_TOOLTIP_BODY                                                                                           \
    "border:1px solid " KV_DARK_FRAME ";background-image:none;background-color:" KV_DARK_BACKGROUND ";"
#define KV_DARK_TOOLTIP "QToolTip{" KV_DARK_TOOLTIP_BODY "}"

// Push buttons of dialogs that the toolkit styles as a whole (message and
// input boxes).
#define KV_DARK_DIALOG_BUTTONS                                                                                         \
    "QAbstractButton{" KV_DARK_DIALOG_BUTTON_PADDING                                                                   \
    "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"                    \
    "QAbstractButton::pressed{border-style:none;border-width:3px;"                                                     \
    "border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}"                                                      \
    "QAbstractButton::hover{color:#f0f0f0;}"                                                                           \
    "QAbstractButton::disabled{color:" KV_DARK_DISABLED_TEXT ";}"

// Icons of the dark buttons, as 0xAARRGGBB: grey, lit under the pointer.
#define KV_DARK_ICON_NORMAL 0xFF818885u
#define KV_DARK_ICON_HIGHLIGHT 0xFFF0F0F0u
