#pragma once

#include <file_replacement/write_failure.h>
#include <system_io/descriptor.h>

#include <QByteArray>

#include <sys/types.h>

// The file that is to take a name's place in a folder. Made with no name
// (O_TMPFILE), it gets a short hidden one only right before it is renamed
// over the name, so that a crash leaves nothing; made named, it has that
// hidden name from the start. However its life ends other than by that
// rename, an exception included, the hidden name goes with it, where the
// folder lets it go.
class new_file
{
public:
    enum class kind
    {
        unnamed,
        named,
    };

    // Makes the file in the folder (a descriptor that outlives this), with
    // the mode a new file is made with. On failure failure() says why.
    new_file(int folder, kind how, mode_t mode);
    ~new_file();
    new_file(new_file const&) = delete;
    new_file& operator=(new_file const&) = delete;

    // Returns why the file could not be made; none once it is.
    write_failure const& failure() const { return made; }
    int fd() const { return file.get(); }

    struct taken
    {
        // None when the file is at the name.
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
    // on the disk by then, a failed close loses nothing. Returns no failure
    // once the file is at the name. On failure returns why, and the file
    // keeps its hidden name until discard() or its end.
    taken take_over(QByteArray const& name);

    // Closes the file and takes its hidden name away, as its end does.
    // Returns the hidden name where the folder does not let it be removed
    // (append-only), else nothing.
    QByteArray discard();

private:
    write_failure give_name();
    int link_by_descriptor(QByteArray const& name) const;
    int link_through_proc(QByteArray const& name) const;

    int const folder;
    kind const how;
    descriptor file;
    // The hidden name while the file has one.
    QByteArray hidden;
    write_failure made;
};
