#pragma once

// Shared by the application's tests: the identity and settings the window
// reads, and a driver that answers the modal file dialogs and message boxes
// the window opens.

#include <app/init_resources.h>
#include <kv/init_resources.h>

#include <support/modal.h>

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <deque>
#include <functional>

inline void init_app_test_resources()
{
    kv_toolkit_init_resources();
    huemill_init_resources();
}

namespace app_test {

inline void set_identity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvane.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Huemill"));
}

// One export location as the settings store holds it.
struct location
{
    QString folder;
    bool lut_3dl = false, cube17 = false, cube32 = false, mga = false;
};

inline void store_location(int index, location const& l)
{
    QSettings s;
    s.beginGroup(QStringLiteral("location_%1").arg(index));
    s.setValue(QStringLiteral("export_dir"), l.folder);
    s.setValue(QStringLiteral("export_3dl"), l.lut_3dl);
    s.setValue(QStringLiteral("export_cube17"), l.cube17);
    s.setValue(QStringLiteral("export_cube32"), l.cube32);
    s.setValue(QStringLiteral("export_mga"), l.mga);
}

struct seen_modal
{
    QString kind; // "file" or "box"
    QString title;
    QString text;
    QString details; // a message box's detailed text
    // Of a message box, as it was shown:
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat label_format = Qt::AutoText; // of the label that shows the text
    int width = 0;
    QFont font{};
    int screen_width = 0;
    int open_boxes = 0; // message boxes open at that moment, this one included
};

// A file dialog is handed to the next queued action (rejected when none is
// left); a message box is recorded and answered with Yes or OK, at once or,
// like a user who reads it, after `box_answer_delay` ms.
class modal_driver
{
public:
    std::deque<std::function<void(QFileDialog*)>> file_actions;
    QList<seen_modal> seen;
    int box_answer_delay = 0;

    QStringList box_texts() const
    {
        QStringList texts;
        for (seen_modal const& s : seen)
            if (s.kind == QLatin1String("box"))
                texts << s.text;
        return texts;
    }

    int file_dialogs() const
    {
        int n = 0;
        for (seen_modal const& s : seen)
            n += s.kind == QLatin1String("file");
        return n;
    }

private:
    bool take(QWidget* w)
    {
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            seen.append({QStringLiteral("file"), dialog->windowTitle(), QString(), QString()});
            if (file_actions.empty()) {
                dialog->reject();
                return true;
            }
            auto action = file_actions.front();
            file_actions.pop_front();
            // Deferred: accepting may open a nested box (overwrite?), and a
            // timer is not fired again while its own slot runs.
            QPointer<QFileDialog> guarded(dialog);
            QTimer::singleShot(0, &watch, [guarded, action] {
                if (guarded)
                    action(guarded);
            });
            return true;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen_modal s{QStringLiteral("box"), box->windowTitle(), box->text(), box->detailedText(), box->icon()};
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                s.label_format = label->textFormat();
            s.width = box->width();
            s.font = box->font();
            s.screen_width = box->screen()->availableGeometry().width();
            for (QWidget* top : QApplication::topLevelWidgets())
                s.open_boxes += qobject_cast<QMessageBox*>(top) && top->isVisible();
            seen.append(s);
            QPointer<QMessageBox> guarded(box);
            auto const answer = [guarded] {
                if (!guarded)
                    return;
                QAbstractButton* button = guarded->button(QMessageBox::Yes);
                if (!button)
                    button = guarded->button(QMessageBox::Ok);
                if (button)
                    button->click();
                else
                    guarded->accept();
            };
            if (box_answer_delay > 0)
                QTimer::singleShot(box_answer_delay, &watch, answer);
            else
                answer();
            return true;
        }
        return false;
    }

    test_support::modal_watch watch{[this](QWidget* w) { return take(w); }};
};

// File dialog actions.
inline std::function<void(QFileDialog*)> choose_files(QString const& folder, QStringList const& names)
{
    return [folder, names](QFileDialog* dialog) {
        dialog->setDirectory(folder);
        QStringList quoted;
        for (QString const& n : names)
            quoted << QLatin1Char('"') + n + QLatin1Char('"');
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setText(names.size() == 1 ? names.first() : quoted.join(QLatin1Char(' ')));
        static_cast<QDialog*>(dialog)->accept();
    };
}

// Types an absolute path into the name field, as a user may, and accepts.
inline std::function<void(QFileDialog*)> type_path(QString const& path)
{
    return [path](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    };
}

inline std::function<void(QFileDialog*)> cancel()
{
    return [](QFileDialog* dialog) { dialog->reject(); };
}

// Notes where the dialog opened and what its name field held, and cancels.
inline std::function<void(QFileDialog*)> note_start(QString& folder, QString& typed)
{
    return [&folder, &typed](QFileDialog* dialog) {
        folder = dialog->directory().absolutePath();
        typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        dialog->reject();
    };
}

} // namespace app_test
