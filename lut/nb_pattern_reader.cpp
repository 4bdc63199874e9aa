#include <lut/jpeg_pattern.h>
#include <lut/nb_pattern_reader.h>
#include <lut/pattern_bytes.h>
#include <lut/pattern_wholeness.h>
#include <system_io/descriptor.h>

#include <QFile>
#include <QImageReader>

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A JPEG file starts with this marker.
constexpr unsigned char start_of_image[2] = {0xFF, 0xD8};

} // namespace

nb_pattern_reader::nb_pattern_reader(QString const& path)
    : m_path(path)
    , m_size(0, 0)
{
}

nb_pattern_reader::outcome nb_pattern_reader::read(QSize const& expected)
{
    outcome result = out_of_memory;
    // Memory may run short for any small allocation too, and an image plug-in
    // that cannot get the memory a file asks for may throw.
    try {
        for (int reads = 1;; ++reads) {
            m_size = QSize(0, 0);
            m_image = kv::image();
            bool changed = false;
            result = read_file(expected, changed);
            if (!changed)
                break;
            // Half of one save and half of another is no pattern.
            if (reads == max_reads) {
                result = damaged;
                break;
            }
        }
    } catch (std::bad_alloc const&) {
        result = out_of_memory;
    }
    if (result != read_ok)
        m_image = kv::image();
    if (result == out_of_memory)
        kv::image::report_out_of_memory(expected);
    return result;
}

nb_pattern_reader::outcome nb_pattern_reader::read_file(QSize const& expected, bool& changed)
{
    // Opening a pipe blocks until someone writes to it, and opening a device
    // may do anything: only regular files are opened. The descriptor is
    // checked again, so that a file swapped in after stat() is caught too.
    QByteArray const name = QFile::encodeName(m_path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return wrong_size;
    if (!S_ISREG(st.st_mode))
        return not_regular_file;
    descriptor const file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid() || ::fstat(file.get(), &st) != 0)
        return wrong_size;
    if (!S_ISREG(st.st_mode))
        return not_regular_file;
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

    pattern_bytes bytes(file.get());
    outcome result = read_bytes(bytes, expected);
    if (bytes.short_of_memory())
        return out_of_memory;
    // The decoder may have taken the end of what could be read for the end
    // of the file, and filled in the rest.
    if (bytes.cut_short() && result != out_of_memory)
        result = damaged;
    changed = result != out_of_memory && !bytes.unchanged();
    return result;
}

nb_pattern_reader::outcome nb_pattern_reader::read_bytes(pattern_bytes& bytes, QSize const& expected)
{
    unsigned char magic[sizeof start_of_image] = {};
    if (bytes.copy(0, magic, sizeof magic) == qint64(sizeof magic)
        && std::memcmp(magic, start_of_image, sizeof magic) == 0) {
        // libjpeg goes through the file once, and what it has passed is let go.
        bytes.keep_only_ahead();
        jpeg_pattern jpeg = read_jpeg_pattern(bytes, expected);
        m_size = jpeg.size;
        m_image = std::move(jpeg.image);
        return jpeg.result;
    }
    // Before Qt's reader has taken its plug-in lock, which a failed
    // allocation of its own leaves taken.
    if (bytes.short_of_memory())
        return out_of_memory;
    return read_other(bytes, expected);
}

nb_pattern_reader::outcome nb_pattern_reader::read_other(pattern_bytes& bytes, QSize const& expected)
{
    pattern_device device(bytes);
    QImageReader reader(&device);
    // A vector drawing holds no pattern, and Qt's SVG reader would follow
    // the images it refers to, into a pipe or into the file itself. The
    // reader Qt picked by content (it takes any gzip data for SVGZ) has
    // only peeked at the file so far: an SVG one is dropped unused.
    QByteArray const format = reader.format();
    if (format == "svg" || format == "svgz")
        return wrong_size;
    QSize claimed = reader.size();
    // Qt's BMP reader gives the height of a top-down file as stored, negative.
    if (format == "bmp" && claimed.height() < 0 && claimed.height() > std::numeric_limits<int>::min())
        claimed.setHeight(-claimed.height());
    m_size = claimed.isValid() ? claimed : QSize(0, 0);
    if (m_size != expected)
        return wrong_size;
    if (!image_data_whole(bytes, format, m_size))
        return damaged;
    QImage loaded;
    // Qt's BMP reader fills the image it is given when its size and format
    // are those of the file's, and leaves it as it was where run-length
    // codes skip pixels (to the end of a line or of the bitmap, or over a
    // jump): cleared, they are palette index 0, as in a cleared bitmap,
    // whatever the memory held before.
    QImage::Format const decoded = reader.imageFormat();
    bool const given = format == "bmp" && decoded != QImage::Format_Invalid;
    if (given) {
        loaded = QImage(expected, decoded);
        if (loaded.isNull())
            return out_of_memory;
        loaded.fill(0);
    }
    if (!reader.read(&loaded)) {
        // Qt's readers give up, rather than throw, when the image they would
        // fill cannot be made: when one like it cannot be made right after,
        // memory ran short. GIF and XPM readers do not tell their pixel
        // format beforehand, and need 32 bits a pixel at most.
        bool const short_of_memory =
            !given && QImage(expected, decoded == QImage::Format_Invalid ? QImage::Format_ARGB32 : decoded).isNull();
        return short_of_memory ? out_of_memory : damaged;
    }
    if (loaded.size() != expected)
        return damaged;
    // A palette image, or one of narrower pixels, is widened to 32-bit
    // words in memory of its own.
    m_image = kv::image(std::move(loaded));
    if (m_image.qimage().isNull())
        return out_of_memory;
    return read_ok;
}
