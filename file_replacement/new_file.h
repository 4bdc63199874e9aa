#pragma once

#include <file_replacement/descriptor.h>
#include <file_replacement/write_failure.h>

#include <QByteArray>

#include <sys/types.h>

// The file that is to take a name's place in a folder. Made with no name
// (O_TMPFILE), it gets a short hidden one only right before it is renamed
// over the name, so that a crash leaves nothing; made named, it has that
// hidden name from the start. However its life ends other than by that
// rename, an exception included, the hidden name goes with it.
class new_file
{
public:
    enum class kind
    {
        unnamed,
        named,
    };

    // In the folder (a descriptor that outlives this), with the mode a new
    // file is made with; failure() says why it could not be made.
    new_file(int folder, kind how, mode_t mode);
    ~new_file();
    new_file(new_file const&) = delete;
    new_file& operator=(new_file const&) = delete;

    write_failure const& failure() const { return made; }
    int fd() const { return file.get(); }

    struct taken
    {
        // Empty when the file is at the name.
        write_failure failure;
        // An unnamed file that cannot be named here: a named one may be made
        // instead.
        bool unnameable = false;
    };

    // Once its content is flushed: names the file, renames it over `name` at
    // once, and closes it. A named file is closed before the rename, where a
    // network share may report a failed write-back only, so that such a
    // failure leaves the old file at the name. An unnamed file is closed
    // after: closed before it is named, it would be gone, and as its data is
    // on the disk by then, a failed close loses nothing.
    taken take_over(QByteArray const& name);

    // Closes the file and takes its hidden name away, as its end does.
    void discard();

private:
    write_failure give_name();
    int link_by_descriptor(QByteArray const& name) const;
    int link_through_proc(QByteArray const& name) const;
    void remove_name();

    int const folder;
    kind const how;
    descriptor file;
    // The hidden name while the file has one.
    QByteArray hidden;
    write_failure made;
};
