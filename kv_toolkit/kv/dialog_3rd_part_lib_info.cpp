/*
 * Builds a dark dialog that lists libraries. The constructor sets the sheet, a margined vertical
 * layout and a heading naming the application, then adds the Qt entry. add_entry appends the
 * layout that create_entry builds for each entry: the name, the description and, when a licence
 * path is given, a read-only box holding that file's text or an error note. exec fixes the size
 * from the size hint first, so entries should be added before exec is called.
 */
#include <kv/dark_style.h>
#include <kv/dialog_3rd_part_lib_info.h>

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kv {

dialog_3rd_part_lib_info::dialog_3rd_part_lib_info(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("About 3rd party libraries"));
    setStyleSheet(QStringLiteral("QDialog{background-color:" KV_DARK_BACKGROUND "; color:" KV_DARK_TEXT ";}"));

    m_layout = new QVBoxLayout;
    m_layout->setContentsMargins(20, 10, 20, 10);
    m_layout->setSpacing(10);
    setLayout(m_layout);

    auto* heading = new QLabel(tr("%1 uses the following open source and/or 3rd party libraries:")
                                   .arg(QGuiApplication::applicationDisplayName()));
    heading->setStyleSheet(QStringLiteral("font-size:16px;"));
    m_layout->addWidget(heading);

    // Qt always comes first; entries that callers add later follow it in call order.
    add_entry(qt_entry());
}

dialog_3rd_part_lib_info::~dialog_3rd_part_lib_info() = default;

dialog_3rd_part_lib_info::lib_entry dialog_3rd_part_lib_info::qt_entry()
{
    return {QStringLiteral("Qt " QT_VERSION_STR),
            tr("This software dynamically links to Qt which is licensed under the LGPL license.\n"
               "The source code for Qt SDK can be found at https://download.qt.io/."),
            QString()};
}

void dialog_3rd_part_lib_info::add_entry(lib_entry const& entry)
{
    // Stretch 0 lets each entry keep its own height instead of sharing spare room.
    m_layout->addLayout(create_entry(entry), 0);
}

QVBoxLayout* dialog_3rd_part_lib_info::create_entry(lib_entry const& entry)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto* name = new QLabel(entry.name);
    name->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold;"));
    layout->addWidget(name);

    auto* description = new QLabel(entry.description);
    description->setStyleSheet(QStringLiteral("font-size:12px;"));
    layout->addWidget(description);

    // An empty path adds no licence box, but a path that fails to open still adds one, holding the
    // error text instead.
    if (!entry.license_resource.isEmpty()) {
        QString text;
        QFile file(entry.license_resource);
        if (file.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(file.readAll());
            file.close();
        } else {
            text = QStringLiteral("Could not open license text resource at ") + entry.license_resource;
        }
        auto* license = new QTextEdit;
        license->setReadOnly(true);
        license->setPlainText(text);
        layout->addWidget(license);
    }
    return layout;
}

int dialog_3rd_part_lib_info::exec()
{
    // The size is taken here rather than in the constructor, so that entries added after
    // construction are counted.
    setFixedSize(sizeHint());
    return QDialog::exec();
}

} // namespace kv
