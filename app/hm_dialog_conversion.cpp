#include <app/hm_dialog_conversion.h>

#include <kv/dark_style.h>
#include <kv/style_progressbar.h>

#include <QCloseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

hm_dialog_conversion::hm_dialog_conversion(int count, QWidget* parent)
    : QDialog(parent, Qt::WindowFlags())
{
    progress_bar = new QProgressBar(nullptr);
    progress_bar->setFormat(tr("Converting filter %v/%m"));
    progress_bar->setValue(0);
    progress_bar->setMinimum(0);
    progress_bar->setMaximum(count);
    kv::style_progressbar(progress_bar);

    setFixedSize(250, 100);
    auto* layout = new QVBoxLayout();
    setLayout(layout);
    layout->addWidget(progress_bar);

    if (count > 0) {
        setWindowModality(Qt::ApplicationModal);
    } else {
        // An empty run is over at once and guards nothing. Modal, the dialog
        // would be handed the focus the window manager gives back to the main
        // window after the file dialog, and keep it once hidden: the keys
        // would go nowhere until the user clicked.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    setWindowTitle(QStringLiteral("Converting filters"));
    setWindowFlags(windowFlags() ^ (Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    setStyleSheet(QStringLiteral("background-color: " KV_DARK_BACKGROUND ";color: " KV_DARK_TEXT ";"));
}

hm_dialog_conversion::~hm_dialog_conversion() = default;

void hm_dialog_conversion::filter_done() const
{
    if (progress_bar->value() < progress_bar->maximum())
        progress_bar->setValue(progress_bar->value() + 1);
}

void hm_dialog_conversion::setVisible(bool visible)
{
    bool const had_keys = !visible && isActiveWindow();
    QDialog::setVisible(visible);
    if (had_keys)
        give_keys_back();
}

bool hm_dialog_conversion::event(QEvent* e)
{
    // The window system may activate the dialog only after the run has hidden
    // it, when a flash is over before the dialog is even mapped.
    if (e->type() == QEvent::WindowActivate && isHidden())
        give_keys_back();
    return QDialog::event(e);
}

void hm_dialog_conversion::give_keys_back() const
{
    if (QWidget* behind = parentWidget())
        behind->window()->activateWindow();
}

void hm_dialog_conversion::reject()
{
}

void hm_dialog_conversion::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
