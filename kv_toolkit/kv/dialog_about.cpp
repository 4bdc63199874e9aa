#include <kv/dialog_about.h>

#include <kv/clickable_label.h>
#include <kv/dark_style.h>
#include <kv/dialog_3rd_part_lib_info.h>
#include <kv/git_version.h>
#include <kv/global_storage.h>
#include <kv/label.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace kv {

namespace {
using string_storage = global_storage<std::string, std::string, std::map<std::string, std::string>>;

// (a + b) / 2 without overflow, truncated toward zero
int midpoint(int a, int b)
{
    // Summing in 64 bits keeps large coordinates from overflowing; for example a=-3, b=0 gives
    // -3/2 = -1.
    return int((qint64(a) + qint64(b)) / 2);
}
} // namespace

dialog_about::dialog_about(QWidget* parent, bool, QString const& band_style, int band_height, int logo_margin)
    : QDialog(parent)
{
    setFont(QFont(QStringLiteral("FreeSans"), 12));
    // Weight 75 is Qt's bold weight.
    const QFont caption_font(QStringLiteral("FreeSansBold"), 14, 75);

    setObjectName(QStringLiteral("dialog_about"));
    // The object-name selector puts the background on the dialog alone, while the universal rule
    // gives every child the text colour.
    setStyleSheet(
        QStringLiteral("#dialog_about{ background-color:" KV_DARK_BACKGROUND "; }*{ color:" KV_DARK_TEXT "; }"));
    setWindowTitle(tr("About"));
    // Only these three title-bar buttons are cleared; the other window flags stay as they were.
    setWindowFlags(windowFlags()
                   & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    m_main_layout = new QVBoxLayout;
    m_main_layout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_main_layout);

    auto* band = new QWidget;
    band->setFixedHeight(band_height);
    band->setObjectName(QStringLiteral("logobg"));
    band->setStyleSheet(band_style);
    auto* band_layout = new QHBoxLayout(band);
    band_layout->setContentsMargins(0, 0, 0, 0);
    band_layout->setSpacing(0);

    // The image is static, so it is loaded once per process; a later change to "image_logo" in
    // global_storage is not seen.
    static const QImage logo_image(QString::fromStdString(string_storage::get("image_logo", ":/images/logo.png")));
    auto* logo = new label(QString());
    logo->setStyleSheet(QStringLiteral("background-image:none; background-color:none;"));
    // The label's fixed size decides the logo's size; the paint callback then scales the image to
    // fill the label.
    logo->setFixedSize(logo_size(logo_image.size(), band_height, logo_margin));
    logo->custom_paint = [logo](QPainter& painter) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, logo->width(), logo->height()), logo_image);
    };
    // Equal stretches on both sides centre the logo in the band.
    band_layout->addStretch(1);
    band_layout->addWidget(logo);
    band_layout->addStretch(1);
    m_main_layout->addWidget(band);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 0, 20, 0);
    m_main_layout->addLayout(grid, 1);

    auto* version_caption = new QLabel(tr("Version:"));
    version_caption->setFont(caption_font);
    grid->addWidget(version_caption, 0, 0);
    auto* version =
        new QLabel(QCoreApplication::applicationVersion() + QStringLiteral(" - %1 Bit").arg(QT_POINTER_SIZE * 8));
    grid->addWidget(version, 0, 1, Qt::AlignLeft);

    auto* site_caption = new QLabel(tr("Webseite:"));
    site_caption->setFont(caption_font);
    grid->addWidget(site_caption, 1, 0);
    // Both values are HTML-escaped because the label renders rich text.
    auto* site = new QLabel(QStringLiteral("<a style=\"color:#728a84;\" href=\"%1\">%2</a>")
                                .arg(web_address().toHtmlEscaped(), web_domain().toHtmlEscaped()));
    site->setTextFormat(Qt::RichText);
    site->setOpenExternalLinks(true);
    grid->addWidget(site, 1, 1);

    m_main_layout->addSpacing(20);

    auto* library_link = new clickable_label(tr("Click here for 3rd party library information"), true);
    m_main_layout->addWidget(library_link, 0, Qt::AlignCenter);
    // The click does nothing until default_3rdparty_libs has set m_library_list.
    connect(library_link, &clickable_label::clicked, this, [this] {
        if (m_library_list)
            m_library_list(this);
    });

    auto* notice_label = new QLabel(notice());
    m_main_layout->addWidget(notice_label, 0, Qt::AlignCenter);

    setFixedHeight(sizeHint().height());
    // The width is 1.2 times the hinted width, truncated; for example a hint of 400 gives 480.
    setFixedWidth(int(sizeHint().width() * 1.2));
}

dialog_about::~dialog_about() = default;

QSize dialog_about::logo_size(QSize image, int band_height, int logo_margin)
{
    // The logo fills the band height less the margin, and its width follows the image's aspect
    // ratio; for example a 200x100 image with band 80 and margin 20 gives h=60, a=2, so the size
    // is 120x60.
    const int h = band_height - logo_margin;
    // an unreadable logo or a margin that leaves no room shows no logo
    if (h <= 0 || image.width() <= 0 || image.height() <= 0)
        return QSize(0, 0);
    const double a = double(image.width()) / image.height();
    // Widths are capped at 999999. When a*h would pass that cap, the width is pinned and the
    // height is scaled down instead, so int(a*h) stays within range.
    if (a <= 999999.0 / h)
        return QSize(int(a * h), h);
    return QSize(999999, int(999999 / a));
}

QString dialog_about::web_address()
{
    return QStringLiteral("https://korvane.example/");
}

QString dialog_about::web_domain()
{
    return QStringLiteral("korvane.example");
}

QString dialog_about::notice()
{
    return QStringLiteral("Copyright \u00a9 2013-%1 Korvane (%2)")
        .arg(QString::number(QDateTime::currentDateTimeUtc().date().year()),
             QString::fromStdString(git_version::version()));
}

void dialog_about::exec_centered_on(QWidget* widget)
{
    const QRect current = geometry();
    const QRect target = widget->geometry();
    // The midpoints of the widget's inclusive left/right and top/bottom edges give its centre.
    const int cx = midpoint(target.left(), target.right());
    const int cy = midpoint(target.top(), target.bottom());
    // right()-left() is width-1, so the dialog is offset by half of that, truncated.
    const QRect moved(cx - (current.right() - current.left()) / 2, cy - (current.bottom() - current.top()) / 2,
                      current.width(), current.height());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // When there is no primary screen, or the centred rectangle does not lie wholly on it, the
    // dialog keeps its current geometry.
    if (screen && screen->geometry().contains(moved))
        setGeometry(moved);
    setWindowModality(Qt::ApplicationModal);
    exec();
}

void dialog_about::default_3rdparty_libs(bool with_exiftool, bool with_image_libraries)
{
    // Only the recipe is stored here; a new list is built on every click, with Qt added first by
    // the list's constructor.
    m_library_list = [with_exiftool, with_image_libraries](QWidget* parent) {
        // a child of the About dialog: it goes when the About dialog goes
        auto* list = new dialog_3rd_part_lib_info(parent);
        if (with_exiftool)
            list->add_entry({QStringLiteral("Exiftool"),
                             QStringLiteral("This application uses Exiftool by Phil Harvey\n"
                                            "For more information visit https://exiftool.org/"),
                             QString()});
        if (with_image_libraries) {
            list->add_entry({QStringLiteral("FreeImage"),
                             QStringLiteral("This software uses the FreeImage open source image library.\n"
                                            "See https://freeimage.sourceforge.io/ for details.\n"
                                            "FreeImage is used under the FIPL, version 1.0."),
                             QString()});
            list->add_entry({QStringLiteral("Little CMS"),
                             QStringLiteral("This software uses the Little CMS open source color management "
                                            "library.\n"
                                            "See https://www.littlecms.com/ for details."),
                             QString()});
        }
        // Runs modal, sized to the entries added just above.
        list->exec();
    };
}

} // namespace kv
