#pragma once

#include <QList>
#include <QLocale>
#include <QString>

class QWidget;

namespace kv {

// The languages the user interface offers: German, English.
extern const QList<QLocale> supported_languages;

// The two-letter code of the locale's language ("en", "fr", "de", "kr"), or
// an empty string.
QString get_lang_value_for_locale(const QLocale& locale);

// The language code in effect: the text stored under key, else the system
// language when it is supported, else "en".
QString get_language_suffix(const QString& key);

// Asks to restart when the stored language differs from `language`, the code
// in use; true when the user chose to quit (the application is then quitting).
bool ask_for_application_restart_if_language_changed(QWidget* parent, const QString& language);

// Key names of a help page: on a keyboard with a Command key, "Ctrl" and
// "Strg" become "Cmd"; everywhere, "StXrg" and "CtXrl" stand for a literal "Ctrl".
QString adapt_help_key_names(QString text, bool command_key);

// Writes the page at path_template (with "%1" for the language code, falling
// back to English) to the temporary folder and opens it in the browser.
void open_help(const QString& path_template);

} // namespace kv
