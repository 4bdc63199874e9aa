#pragma once

#include <QIODevice>
#include <QtGlobal>

#include <memory>
#include <vector>

#include <sys/stat.h>

// The bytes of one pattern file, each read from its descriptor once and
// kept: the checks and the decoder walk the very same bytes, whatever the
// file holds by the time they get there. Pieces are read as they are first
// asked for, so a huge file costs no more than a small one until its bytes
// are wanted. Nothing here throws: a piece there is no memory for ends the
// bytes, as the end of the file does, and short_of_memory() tells it.
class pattern_bytes
{
public:
    // What one read of the descriptor asks for, and one block of memory holds.
    static constexpr qint64 piece_size = qint64(64) << 10;
    // No pattern, in any format Qt reads, needs more than this to be kept:
    // a walk that may go back stops here, rather than hold gigabytes.
    static constexpr qint64 max_kept = qint64(256) << 20;

    struct span
    {
        unsigned char const* data;
        qint64 size; // 0: nothing more to be had
    };

    // Over `fd`, read from its start whatever its offset; the file's size
    // and times of change are taken now, for unchanged().
    explicit pattern_bytes(int fd);
    pattern_bytes(pattern_bytes const&) = delete;
    pattern_bytes& operator=(pattern_bytes const&) = delete;

    // From now on a walk goes forward only: the pieces behind the one last
    // asked for are let go, and max_kept no longer holds.
    void keep_only_ahead();

    // Returns the bytes from `offset` on that lie in one piece, read first
    // when need be. On failure (the end of the file, a read error, max_kept,
    // a piece let go, no memory): an empty span.
    span at(qint64 offset);

    // Returns how many of the `count` bytes from `offset` were copied into
    // `to`: fewer where at() has none.
    qint64 copy(qint64 offset, void* to, qint64 count);

    // Returns the file's size as its status gave it at the start.
    qint64 file_size() const { return m_status_taken ? qint64(m_status.st_size) : 0; }

    // Returns whether the bytes ended before the file did, on a read error
    // or at max_kept: a decoder may not have seen all that the file holds.
    bool cut_short() const { return m_cut_short; }
    bool short_of_memory() const { return m_short_of_memory; }

    // Returns whether the file's size and times of change are still those of
    // the start, so that the bytes read are those of one save. On failure
    // (no status to be had): false.
    bool unchanged() const;

private:
    // Reads until the byte at `offset` is in, or nothing more comes.
    void read_to(qint64 offset);

    int const m_fd;
    struct stat m_status;
    bool m_status_taken = false;
    bool m_only_ahead = false;
    // Piece i holds the bytes from i * piece_size on; those before m_first
    // are let go.
    std::vector<std::unique_ptr<unsigned char[]>> m_pieces;
    qint64 m_first = 0;
    qint64 m_read = 0; // bytes read from the file so far
    bool m_ended = false;
    bool m_cut_short = false;
    bool m_short_of_memory = false;
};

// Qt's image readers read the kept bytes through this, as through a file
// opened read-only; it does not outlive them.
class pattern_device : public QIODevice
{
public:
    explicit pattern_device(pattern_bytes& bytes);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.file_size(); }

protected:
    qint64 readData(char* data, qint64 max) override;
    qint64 readLineData(char* data, qint64 max) override;
    qint64 writeData(char const*, qint64) override { return -1; }

private:
    pattern_bytes& m_bytes;
};
