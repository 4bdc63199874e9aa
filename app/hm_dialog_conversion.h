#pragma once

#include <QDialog>

class QProgressBar;

// Progress of one conversion run. It stays up, application-modal, until the
// main window hides it at the end of the run: the user cannot dismiss it.
// The dialog of an empty run only flashes: neither modal nor activated.
class hm_dialog_conversion : public QDialog
{
    Q_OBJECT

public:
    hm_dialog_conversion(int count, QWidget* parent);
    ~hm_dialog_conversion() override;

    // One more file converted; never past the maximum.
    void filter_done() const;

    QProgressBar* progress_bar = nullptr;

    // Hidden while it holds the keyboard, it hands it back to the window
    // behind it.
    void setVisible(bool visible) override;

public slots:
    // Escape and the like would hide the dialog while the worker still reads
    // the export settings behind it.
    void reject() override;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void give_keys_back() const;
};
