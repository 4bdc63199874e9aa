/*
 * Sets up message formatting, the application's identity and the image library, runs one main
 * window on the event loop, then shuts the library down. The application object lives in an inner
 * block so that it and all it owns are gone before FreeImage_DeInitialise. Resources are
 * registered after that object exists and before the window loads images or fonts from them.
 */
#include <app/init_resources.h>
#include <app/main_window.h>

#include <kv/application.h>
#include <kv/application_log.h>
#include <kv/image.h>
#include <kv/init_resources.h>
#include <kv/message_handler.h>
#include <kv/proxy_style.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#include <FreeImage.h>

int main(int argc, char** argv)
{
    qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
    kv::install_qt_message_handler(true, false);

    // Set before any QSettings is created, since its default constructor finds the settings store
    // from these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvane.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Huemill"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

    FreeImage_Initialise(FALSE);

    int result = 0;
    {
        kv::application<MainWindow> app(argc, argv);
        kv_toolkit_init_resources();
        huemill_init_resources();
        kv::image::set_out_of_memory_reporter(&kv::show_out_of_memory_message);

        auto* style = new kv::proxy_style();
        style->set_tooltip_delay(2000);
        QApplication::setStyle(style);
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":images/icon.png")));

        kv::application_log::init(&app);

        auto* window = new MainWindow(nullptr);
        app.window = window;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();

        // Kept outside the block so the exit code outlives the application object.
        result = app.exec();
    }

    FreeImage_DeInitialise();
    return result;
}
