#include <kv/image.h>

#include <QCoreApplication>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace kv {

namespace {

QMutex reporter_mutex;
image::out_of_memory_reporter& reporter()
{
    static image::out_of_memory_reporter instance;
    return instance;
}

// The raw pixel loops read 32-bit words; other formats (greyscale or paletted
// JPEGs, 24-bit images) are widened once on load.
bool is_word_format(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
}

// A few bytes of header can claim any size, and Qt allocates all of it before
// the first pixel is decoded (60000x60000 is 14 GB). The largest image this
// program holds is the 4096x4096 lookup; this bound is four times that.
constexpr std::int64_t max_decoded_pixels = std::int64_t(1) << 26;

} // namespace

image::image(QString const& path)
    : m_image(std::make_shared<QImage>())
{
    QImageReader reader(path);
    QSize const claimed = reader.size();
    if (claimed.isValid() && std::int64_t(claimed.width()) * claimed.height() > max_decoded_pixels) {
        qWarning("%s claims %dx%d pixels; not decoded", qPrintable(path), claimed.width(), claimed.height());
        return;
    }
    reader.read(m_image.get());
    if (!m_image->isNull() && !is_word_format(m_image->format()))
        *m_image = m_image->convertToFormat(m_image->hasAlphaChannel() ? QImage::Format_ARGB32
                                                                         : QImage::Format_RGB32);
}

image::image(QSize const& size, QImage::Format format)
    : m_image(std::make_shared<QImage>(size, format))
{
    fill_rect(QRect(0, 0, size.width(), size.height()), pixel_argb(0x00000000u));
    if (m_image->isNull() && (size.width() != 0 || size.height() != 0))
        report_out_of_memory(size);
}

image::~image() = default;

QImage& image::qimage() const
{
    if (!m_image)
        m_image = std::make_shared<QImage>();
    return *m_image;
}

QSize image::size() const { return qimage().size(); }
int image::width() const { return qimage().width(); }
int image::height() const { return qimage().height(); }

bool image::save(QString const& path, char const* format, int quality) const
{
    return qimage().save(path, format, quality);
}

void image::fill(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
{
    qimage().fill(QColor(red, green, blue, alpha));
}

image image::scaled(int width, int height, Qt::AspectRatioMode mode, Qt::TransformationMode transform) const
{
    if (!m_image || m_image->isNull()) {
        m_image = std::make_shared<QImage>(width, height, QImage::Format_ARGB32);
        m_image->fill(Qt::transparent);
    }
    image result;
    result.m_image = std::make_shared<QImage>(m_image->scaled(QSize(width, height), mode, transform));
    return result;
}

std::uint32_t* image::words()
{
    QImage& img = qimage();
    // bits() of a null image is null; of a shared QImage it detaches, which a
    // handle never is (one QImage per handle family).
    return reinterpret_cast<std::uint32_t*>(img.bits());
}

std::uint32_t const* image::words() const
{
    return reinterpret_cast<std::uint32_t const*>(qimage().constBits());
}

std::int64_t image::word_count() const
{
    return qimage().sizeInBytes() / 4;
}

void image::fill_rect(QRect const& rect, pixel_argb const& colour)
{
    // The same pixels as walking every (x, y) of the rectangle and skipping
    // those outside the image, row by row for the cache.
    std::int64_t const w = width();
    std::int64_t const count = word_count();
    if (w <= 0 || count <= 0)
        return;
    std::int64_t const h = count / w;
    std::int64_t const x0 = std::max<std::int64_t>(rect.left(), 0);
    std::int64_t const x1 = std::min<std::int64_t>(rect.right(), w - 1);
    std::int64_t const y0 = std::max<std::int64_t>(rect.top(), 0);
    std::int64_t const y1 = std::min<std::int64_t>(rect.bottom(), h - 1);
    if (x0 > x1 || y0 > y1)
        return;
    std::uint32_t* bits = words();
    std::uint32_t const word = colour.word();
    for (std::int64_t y = y0; y <= y1; ++y)
        std::fill(bits + y * w + x0, bits + y * w + x1 + 1, word);
}

void image::set_out_of_memory_reporter(out_of_memory_reporter r)
{
    QMutexLocker lock(&reporter_mutex);
    reporter() = std::move(r);
}

void image::report_out_of_memory(QSize size)
{
    out_of_memory_reporter r;
    {
        QMutexLocker lock(&reporter_mutex);
        r = reporter();
    }
    if (r) {
        r(size);
        return;
    }
    qCritical("%s", qPrintable(QCoreApplication::translate("QObject", "There seems to be not enough usable memory.\nYou can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2")
                                   .arg(size.width())
                                   .arg(size.height())));
}

} // namespace kv
