#pragma once

#include <kv/pixel_argb.h>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace kv {

// A shared handle to one QImage: copies share the pixels. A handle that holds
// nothing behaves as a null 0x0 image and is given one on first access.
class image
{
public:
    image() = default;
    explicit image(QString const& path);
    // Holds a decoded image, widened to 32-bit words when its format has fewer.
    // On failure (no room for the words): a null image, and nothing reported,
    // so that a caller of several steps tells a shortage once.
    explicit image(QImage decoded);
    image(QSize const& size, QImage::Format format);
    ~image();

    // As the size-and-format constructor, allocation report included, but the
    // pixels are left as the allocator gives them: only for a caller that
    // writes every pixel itself, so that no pass touches them first.
    static image uncleared(QSize const& size, QImage::Format format);

    QSize size() const;
    int width() const;
    int height() const;
    bool save(QString const& path, char const* format = nullptr, int quality = -1) const;
    void fill(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
    image scaled(int width, int height, Qt::AspectRatioMode mode, Qt::TransformationMode transform) const;
    void fill_rect(QRect const& rect, pixel_argb const& colour);

    static void report_out_of_memory(QSize size);

    // How the out-of-memory report reaches the user. The image library knows no
    // widgets; the toolkit installs a reporter that shows the message box.
    using out_of_memory_reporter = std::function<void(QSize)>;
    static void set_out_of_memory_reporter(out_of_memory_reporter reporter);

    // Raw access for the pixel loops: 32-bit words, no gap between scan lines.
    QImage& qimage() const;
    std::uint32_t* words();
    std::uint32_t const* words() const;
    // Number of 32-bit words the image holds.
    std::int64_t word_count() const;

    // Large 32-bit images live in 2 MiB-aligned memory of their own, advised
    // for huge pages; the last QImage sharing it frees it. From 32 MiB on: the
    // lookup (64 MiB) is the one that matters; below, the page faults are few
    // and rounding up to whole 2 MiB pages would waste a larger share.
    static constexpr std::int64_t large_buffer_bytes = std::int64_t(32) << 20;
    struct large_buffer_counts
    {
        std::int64_t alive = 0; // allocated and not yet freed
        std::int64_t advised = 0; // madvise(MADV_HUGEPAGE) accepted
        std::int64_t refused = 0; // madvise(MADV_HUGEPAGE) failed
    };
    static large_buffer_counts large_buffers();

    // Makes the pages under these words resident and writable in one step, as
    // the first write to each would do one fault at a time; the words keep
    // their values. A hint only: where it is not to be had, nothing happens.
    // For workers that each fill their own part of a fresh image.
    static void prefault(std::uint32_t* words, std::int64_t count);

private:
    void report_if_failed(QSize const& size) const;

    mutable std::shared_ptr<QImage> m_image;
};

} // namespace kv
