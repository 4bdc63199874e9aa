#include <kv/image.h>

#include <QColorSpace>
#include <QCoreApplication>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

constexpr std::size_t huge_page_bytes = std::size_t(2) << 20;

std::atomic<std::int64_t> large_alive{0};
std::atomic<std::int64_t> large_advised{0};
std::atomic<std::int64_t> large_refused{0};

void free_large_buffer(void* data)
{
    std::free(data);
    large_alive.fetch_sub(1, std::memory_order_relaxed);
}

// A 64 MiB image in 4 KiB pages costs 16,384 page faults on first touch; in
// 2 MiB pages it costs 32. Only Linux is asked, and only for word images whose
// size QImage can describe with its int bytes per line; anything else, or a
// failed allocation, gives a null image and Qt allocates as usual.
QImage new_large_image(QSize const& size, QImage::Format format)
{
#if defined(__linux__)
    if (!is_word_format(format) || size.width() <= 0 || size.height() <= 0)
        return QImage();
    std::int64_t const line = std::int64_t(size.width()) * 4;
    std::int64_t const bytes = line * size.height();
    if (bytes < image::large_buffer_bytes || bytes > INT_MAX)
        return QImage();
    std::size_t const rounded = (std::size_t(bytes) + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
    void* const data = std::aligned_alloc(huge_page_bytes, rounded);
    if (!data)
        return QImage();
    // Refused (THP off, an old kernel), the memory is still good in small pages.
    if (madvise(data, rounded, MADV_HUGEPAGE) == 0)
        large_advised.fetch_add(1, std::memory_order_relaxed);
    else
        large_refused.fetch_add(1, std::memory_order_relaxed);
    large_alive.fetch_add(1, std::memory_order_relaxed);
    // Writable external data: bits() detaches only when the QImage data is
    // shared, and a handle family holds one QImage object, never a copy.
    try {
        QImage img(static_cast<uchar*>(data), size.width(), size.height(), int(line), format, free_large_buffer, data);
        if (img.isNull())
            free_large_buffer(data);
        return img;
    } catch (std::bad_alloc const&) {
        // No room for Qt's own record of the image: it never took the buffer.
        free_large_buffer(data);
        throw;
    }
#else
    (void)size;
    (void)format;
    return QImage();
#endif
}

// Nothing here touches the pixels: Qt does not clear a new image either.
QImage new_image(QSize const& size, QImage::Format format)
{
    QImage img = new_large_image(size, format);
    if (img.isNull())
        img = QImage(size, format);
    return img;
}

// Qt widens a large image in parts on its thread pool and waits for every
// part, also for one whose thread could not be started (as when memory runs
// short), for ever. Strips this small it widens on the calling thread.
QImage widened(QImage const& decoded, QImage::Format format)
{
    QImage words = new_image(decoded.size(), format);
    if (words.isNull())
        return words;
    int const widest = std::max(decoded.bytesPerLine(), words.bytesPerLine());
    int const rows = std::max(1, (32 << 10) / widest);
    for (int y = 0; y < decoded.height(); y += rows) {
        int const count = std::min(rows, decoded.height() - y);
        QImage strip(decoded.constScanLine(y), decoded.width(), count, decoded.bytesPerLine(), decoded.format());
        strip.setColorTable(decoded.colorTable());
        QImage const part = strip.convertToFormat(format);
        if (part.isNull())
            return QImage();
        for (int i = 0; i < count; ++i)
            std::memcpy(words.scanLine(y + i), part.constScanLine(i), std::size_t(words.bytesPerLine()));
    }
    // What Qt's conversion keeps besides the pixels.
    words.setDotsPerMeterX(decoded.dotsPerMeterX());
    words.setDotsPerMeterY(decoded.dotsPerMeterY());
    words.setDevicePixelRatio(decoded.devicePixelRatio());
    words.setOffset(decoded.offset());
    words.setColorSpace(decoded.colorSpace());
    for (QString const& key : decoded.textKeys())
        words.setText(key, decoded.text(key));
    return words;
}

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
    QImage decoded;
    reader.read(&decoded);
    *this = image(std::move(decoded));
}

image::image(QImage decoded)
    : m_image(std::make_shared<QImage>(std::move(decoded)))
{
    if (!m_image->isNull() && !is_word_format(m_image->format()))
        *m_image = widened(*m_image, m_image->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

image::image(QSize const& size, QImage::Format format)
    : m_image(std::make_shared<QImage>(new_image(size, format)))
{
    fill_rect(QRect(0, 0, size.width(), size.height()), pixel_argb(0x00000000u));
    report_if_failed(size);
}

image image::uncleared(QSize const& size, QImage::Format format)
{
    image result;
    result.m_image = std::make_shared<QImage>(new_image(size, format));
    result.report_if_failed(size);
    return result;
}

void image::report_if_failed(QSize const& size) const
{
    if (m_image->isNull() && (size.width() != 0 || size.height() != 0))
        report_out_of_memory(size);
}

void image::prefault(std::uint32_t* words, std::int64_t count)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (!words || count <= 0)
        return;
    // A trap per 4 KiB page costs far more than the kernel's own walk over
    // them; kernels before 5.14 refuse it, and the writes then fault as usual.
    std::uintptr_t const page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    auto const begin = reinterpret_cast<std::uintptr_t>(words) / page * page;
    auto const end = reinterpret_cast<std::uintptr_t>(words + count);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)words;
    (void)count;
#endif
}

image::large_buffer_counts image::large_buffers()
{
    large_buffer_counts counts;
    counts.alive = large_alive.load(std::memory_order_relaxed);
    counts.advised = large_advised.load(std::memory_order_relaxed);
    counts.refused = large_refused.load(std::memory_order_relaxed);
    return counts;
}

image::~image() = default;

QImage& image::qimage() const
{
    if (!m_image)
        m_image = std::make_shared<QImage>();
    return *m_image;
}

QSize image::size() const
{
    return qimage().size();
}
int image::width() const
{
    return qimage().width();
}
int image::height() const
{
    return qimage().height();
}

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
    // bits() of a null image is null; of a shared QImage it detaches (into
    // Qt's memory, leaving a large buffer behind), which a handle never is:
    // one QImage object per handle family, never copied.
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
    // Memory is short here: the report may find none for itself, and then
    // says it in words that need none.
    try {
        out_of_memory_reporter r;
        {
            QMutexLocker lock(&reporter_mutex);
            r = reporter();
        }
        if (r) {
            r(size);
            return;
        }
        qCritical(
            "%s",
            qPrintable(QCoreApplication::translate("QObject",
                                                   "There seems to be not enough usable memory.\nYou can work with "
                                                   "smaller images or use a 64-bit version of this program to avoid "
                                                   "this problem. %1 %2")
                           .arg(size.width())
                           .arg(size.height())));
    } catch (std::bad_alloc const&) {
        std::fprintf(stderr,
                     "There seems to be not enough usable memory.\nYou can work with smaller images or use a 64-bit "
                     "version of this program to avoid this problem. %d %d\n",
                     size.width(), size.height());
    }
}

} // namespace kv
