#pragma once

#include <lut/descriptor.h>
#include <lut/write_failure.h>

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

    // Names the file, renames it over `name` at once and closes it, once its
    // content is flushed. An
    // unnamed file that cannot be named fails with unnameable() true, and
    // may then be made again named.
    write_failure replace(QByteArray const& name);
    bool unnameable() const { return no_name; }

    // Closes the file and takes its hidden name away, as its end does.
    void discard();

private:
    write_failure give_name();
    void remove_name();

    int const folder;
    kind const how;
    descriptor file;
    // The hidden name while the file has one.
    QByteArray hidden;
    write_failure made;
    bool no_name = false;
};
