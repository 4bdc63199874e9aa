#pragma once

#include <QDialog>

#include <functional>

class QVBoxLayout;

namespace kv {

// The About dialog: a logo band, the version, the maker's web site, a link
// to the library list and the maker's notice. The logo path comes from
// global_storage key "image_logo" and is read once per process.
class dialog_about : public QDialog
{
    Q_OBJECT
public:
    // band_style is applied to the band (object name "logobg"); the logo is
    // logo_margin pixels shorter than the band. The flag has no effect.
    dialog_about(QWidget* parent, bool, QString const& band_style, int band_height, int logo_margin);
    ~dialog_about() override;

    // Centres the dialog on widget when it then fits on the primary screen,
    // and runs it application-modal.
    void exec_centered_on(QWidget* widget);

    // Makes the library link open the library list with Qt, then Exiftool
    // and the image libraries as asked. Opens nothing itself.
    void default_3rdparty_libs(bool with_exiftool, bool with_image_libraries);

    // Fixed size of the logo label for a logo of this size.
    static QSize logo_size(QSize image, int band_height, int logo_margin);

    static QString web_address();
    static QString web_domain();
    // "Copyright © 2013-<UTC year> Korvane (<short hash>)"
    static QString notice();

private:
    QVBoxLayout* m_main_layout = nullptr;
    std::function<void(QWidget*)> m_library_list;
};

} // namespace kv
