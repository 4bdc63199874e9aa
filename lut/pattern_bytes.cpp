#include <lut/pattern_bytes.h>
#include <system_io/descriptor.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <unistd.h>

pattern_bytes::pattern_bytes(int fd)
    : m_fd(fd)
{
    m_status_taken = ::fstat(fd, &m_status) == 0;
}

void pattern_bytes::keep_only_ahead()
{
    m_only_ahead = true;
}

void pattern_bytes::read_to(qint64 offset)
{
    while (!m_ended && m_read <= offset) {
        if (!m_only_ahead && m_read >= max_kept) {
            m_ended = m_cut_short = true;
            return;
        }
        qint64 const piece = m_read / piece_size;
        qint64 const slot = piece - m_first;
        if (slot >= qint64(m_pieces.size())) {
            // A shortage here is told as such, not taken for the file's end.
            try {
                std::unique_ptr<unsigned char[]> block(new unsigned char[size_t(piece_size)]);
                m_pieces.push_back(std::move(block));
            } catch (std::bad_alloc const&) {
                m_ended = m_short_of_memory = true;
                return;
            }
        }
        qint64 const within = m_read % piece_size;
        unsigned char* const to = m_pieces[size_t(slot)].get() + within;
        ssize_t const n = retried([&] { return ::pread(m_fd, to, size_t(piece_size - within), off_t(m_read)); });
        if (n <= 0) {
            m_ended = true;
            m_cut_short = n < 0;
            return;
        }
        m_read += n;
    }
}

pattern_bytes::span pattern_bytes::at(qint64 offset)
{
    span const none{nullptr, 0};
    if (offset < 0)
        return none;
    qint64 const piece = offset / piece_size;
    if (m_only_ahead) {
        // One walk, forward only: nothing goes back to what lies behind. The
        // piece being read into stays, whatever is asked for.
        qint64 const keep = std::min(piece, m_read / piece_size);
        if (keep > m_first) {
            m_pieces.erase(m_pieces.begin(), m_pieces.begin() + std::ptrdiff_t(keep - m_first));
            m_first = keep;
        }
    }
    if (piece < m_first)
        return none;
    read_to(offset);
    if (offset >= m_read)
        return none;
    qint64 const end = std::min(m_read, (piece + 1) * piece_size);
    return span{m_pieces[size_t(piece - m_first)].get() + offset % piece_size, end - offset};
}

qint64 pattern_bytes::copy(qint64 offset, void* to, qint64 count)
{
    auto* out = static_cast<unsigned char*>(to);
    qint64 done = 0;
    while (done < count) {
        span const s = at(offset + done);
        if (s.size == 0)
            break;
        qint64 const n = std::min(s.size, count - done);
        std::memcpy(out + done, s.data, size_t(n));
        done += n;
    }
    return done;
}

bool pattern_bytes::unchanged() const
{
    struct stat now;
    if (!m_status_taken || ::fstat(m_fd, &now) != 0)
        return false;
    // A save in place cuts the file, writes it anew and so moves its times
    // of change; the status time also moves where a writer sets the other
    // one back.
    return now.st_size == m_status.st_size && now.st_mtim.tv_sec == m_status.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == m_status.st_mtim.tv_nsec && now.st_ctim.tv_sec == m_status.st_ctim.tv_sec
        && now.st_ctim.tv_nsec == m_status.st_ctim.tv_nsec;
}

pattern_device::pattern_device(pattern_bytes& bytes)
    : m_bytes(bytes)
{
    // Unbuffered: the bytes are in memory already, and pos() is where the
    // next read starts.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 pattern_device::readData(char* data, qint64 max)
{
    return m_bytes.copy(pos(), data, max);
}

// Line by line, Qt's text readers (XBM, XPM) would come here for every byte.
qint64 pattern_device::readLineData(char* data, qint64 max)
{
    qint64 done = 0;
    while (done < max) {
        pattern_bytes::span const s = m_bytes.at(pos() + done);
        if (s.size == 0)
            break;
        qint64 const n = std::min(s.size, max - done);
        auto const* const newline = static_cast<unsigned char const*>(std::memchr(s.data, '\n', size_t(n)));
        qint64 const take = newline ? newline - s.data + 1 : n;
        std::memcpy(data + done, s.data, size_t(take));
        done += take;
        if (newline)
            break;
    }
    return done;
}
