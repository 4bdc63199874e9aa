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
    image(QSize const& size, QImage::Format format);
    ~image();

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

private:
    mutable std::shared_ptr<QImage> m_image;
};

} // namespace kv
