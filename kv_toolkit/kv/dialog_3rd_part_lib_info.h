#pragma once

#include <QDialog>

class QVBoxLayout;

namespace kv {

// Lists the libraries an application names, each with a bold name, a
// description and optionally a licence text.
class dialog_3rd_part_lib_info : public QDialog
{
    Q_OBJECT
public:
    struct lib_entry
    {
        QString name;
        QString description;
        QString license_resource; // resource or file path; empty for none
    };

    explicit dialog_3rd_part_lib_info(QWidget* parent);
    ~dialog_3rd_part_lib_info() override;

    void add_entry(lib_entry const& entry);
    // The caller adds the returned layout to a layout, which takes ownership.
    QVBoxLayout* create_entry(lib_entry const& entry);

    static lib_entry qt_entry();

public slots:
    // Fixed to its size hint, then modal.
    int exec() override;

private:
    QVBoxLayout* m_layout = nullptr;
};

} // namespace kv
