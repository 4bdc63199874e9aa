#include <lut/nb_filter.h>
#include <lut/nb_preview_filter.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

nb_filter::nb_filter(QString const& path)
    : nb_base_filter(path)
{
}

nb_filter::nb_filter(kv::image const& image, QString const& title)
    : nb_base_filter(image, title)
{
}

kv::pixel_argb nb_filter::get_replacement_color(kv::pixel_argb const& colour) const
{
    std::int64_t const index = std::int64_t(colour.r) * 65536 + colour.g * 256 + colour.b;
    // A lookup image that could not be allocated has no pixels to give.
    if (index >= image.word_count())
        return kv::pixel_argb();
    return image.words()[index];
}

bool nb_filter::image_is_valid()
{
    QSize const s = image.size();
    return s == QSize(lookup_size, lookup_size) || s == QSize(pattern_width, pattern_height);
}

bool nb_filter::is_high_resolution()
{
    return image.size() == QSize(lookup_size, lookup_size);
}

namespace {

// One step of the trilinear interpolation; every step truncates before the next.
inline int lerp(int a, int b, float f)
{
    float const inv = 1.0f - f;
    float const pa = float(a) * inv;
    float const pb = float(b) * f;
    float const sum = pa + pb;
    return int(std::min(sum, 255.0f));
}

inline int channel(kv::pixel_argb const& p, int shift)
{
    return int((p.word() >> shift) & 0xFF);
}

} // namespace

kv::pixel_argb interpolate_color(kv::pixel_argb (&table)[17][17][17], kv::pixel_argb const& colour)
{
    int const R = colour.r, G = colour.g, B = colour.b;
    int const ri = R >> 4, gi = G >> 4, bi = B >> 4;
    float const fR = float(double(R - 16 * ri) * 0.0625);
    float const fG = float(double(G - 16 * gi) * 0.0625);
    float const fB = float(double(B - 16 * bi) * 0.0625);

    kv::pixel_argb const& c000 = table[ri][gi][bi];
    kv::pixel_argb const& c100 = table[ri + 1][gi][bi];
    kv::pixel_argb const& c010 = table[ri][gi + 1][bi];
    kv::pixel_argb const& c110 = table[ri + 1][gi + 1][bi];
    kv::pixel_argb const& c001 = table[ri][gi][bi + 1];
    kv::pixel_argb const& c101 = table[ri + 1][gi][bi + 1];
    kv::pixel_argb const& c011 = table[ri][gi + 1][bi + 1];
    kv::pixel_argb const& c111 = table[ri + 1][gi + 1][bi + 1];

    std::uint32_t result = 0xFF000000u;
    for (int shift = 16; shift >= 0; shift -= 8) {
        int const x00 = lerp(channel(c000, shift), channel(c100, shift), fR);
        int const x10 = lerp(channel(c010, shift), channel(c110, shift), fR);
        int const x01 = lerp(channel(c001, shift), channel(c101, shift), fR);
        int const x11 = lerp(channel(c011, shift), channel(c111, shift), fR);
        int const y0 = lerp(x00, x10, fG);
        int const y1 = lerp(x01, x11, fG);
        int const z = lerp(y0, y1, fB);
        result |= std::uint32_t(z) << shift;
    }
    return result;
}

namespace {

// The lookup is built in three passes that reuse every lerp the straightforward
// loop would repeat: the red step depends on (R, green node, blue node) only,
// the green step on (R, G, blue node), and only the blue step on every pixel.
// Each pass applies the very same lerp to the very same operands, so the image
// is bit for bit the one interpolate_color gives pixel by pixel.
constexpr int channels[3] = {16, 8, 0};

inline int table_channel(nb_node_table const& table, int r, int g, int b, int shift)
{
    return int((table[r][g][b].word() >> shift) & 0xFF);
}

void interpolate_rows(nb_node_table const& table, std::uint32_t* dst, int r_begin, int r_end)
{
    // The lookup is fresh memory: its pages come in as this worker's rows do.
    kv::image::prefault(dst + std::int64_t(r_begin) * 65536, std::int64_t(r_end - r_begin) * 65536);
    float inv16[16], frac16[16];
    for (int k = 0; k < 16; ++k) {
        frac16[k] = float(double(k) * 0.0625);
        inv16[k] = 1.0f - frac16[k];
    }
    int xs[3][17][17]; // red step, per green and blue node
    int ys[3][17]; // green step, per blue node

    for (int R = r_begin; R < r_end; ++R) {
        int const ri = R >> 4;
        float const fR = frac16[R - 16 * ri];
        for (int c = 0; c < 3; ++c)
            for (int gn = 0; gn < 17; ++gn)
                for (int bn = 0; bn < 17; ++bn)
                    xs[c][gn][bn] = lerp(table_channel(table, ri, gn, bn, channels[c]),
                                         table_channel(table, ri + 1, gn, bn, channels[c]), fR);
        for (int G = 0; G < 256; ++G) {
            int const gi = G >> 4;
            float const fG = frac16[G - 16 * gi];
            for (int c = 0; c < 3; ++c)
                for (int bn = 0; bn < 17; ++bn)
                    ys[c][bn] = lerp(xs[c][gi][bn], xs[c][gi + 1][bn], fG);

            std::uint32_t* out = dst + R * 65536 + G * 256;
            for (int bi = 0; bi < 16; ++bi, out += 16) {
#if defined(__SSE2__)
                __m128 const max = _mm_set1_ps(255.0f);
                __m128 a[3], b[3];
                for (int c = 0; c < 3; ++c) {
                    a[c] = _mm_set1_ps(float(ys[c][bi]));
                    b[c] = _mm_set1_ps(float(ys[c][bi + 1]));
                }
                for (int k = 0; k < 16; k += 4) {
                    __m128 const inv = _mm_loadu_ps(inv16 + k);
                    __m128 const f = _mm_loadu_ps(frac16 + k);
                    __m128i word = _mm_set1_epi32(int(0xFF000000u));
                    for (int c = 0; c < 3; ++c) {
                        __m128 const sum = _mm_add_ps(_mm_mul_ps(a[c], inv), _mm_mul_ps(b[c], f));
                        __m128i const z = _mm_cvttps_epi32(_mm_min_ps(sum, max));
                        word = _mm_or_si128(word, _mm_slli_epi32(z, channels[c]));
                    }
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), word);
                }
#else
                for (int k = 0; k < 16; ++k) {
                    std::uint32_t word = 0xFF000000u;
                    for (int c = 0; c < 3; ++c)
                        word |= std::uint32_t(lerp(ys[c][bi], ys[c][bi + 1], frac16[k])) << channels[c];
                    out[k] = word;
                }
#endif
            }
        }
    }
}

} // namespace

std::shared_ptr<nb_filter> nb_filter::build_lookup(nb_filter const& pattern, bool& told)
{
    nb_node_table table;
    for (auto& plane : table)
        for (auto& row : plane)
            std::fill(std::begin(row), std::end(row), kv::pixel_argb(0xFF000000u));

    std::uint32_t const* const src = pattern.image.words();
    std::int64_t const src_count = pattern.image.word_count();
    std::int64_t const src_width = pattern.image.width();

    int const last_tile = node_count - 1;
    for (int r = 0; r * tiles_per_row <= last_tile; ++r) {
        int const t0 = tiles_per_row * r;
        int const tiles = std::min(last_tile - t0, tiles_per_row - 1) + 1;
        for (int c = 0; c < tiles; ++c) {
            int const t = t0 + c;
            for (int i = 0; i < node_count; ++i) {
                for (int j = 0; j < node_count; ++j) {
                    float sr = 0, sg = 0, sb = 0, sa = 0;
                    int const y0 = pattern_origin + tile_size * r + block_size * i;
                    int const x0 = pattern_origin + tile_size * c + block_size * j;
                    for (int y = y0; y < y0 + block_size; ++y) {
                        for (int x = x0; x < x0 + block_size; ++x) {
                            std::int64_t const index = y * src_width + x;
                            // A pattern smaller than its layout reads black there.
                            std::uint32_t const word = index < src_count ? src[index] : 0u;
                            sr += float((word >> 16) & 0xFF);
                            sg += float((word >> 8) & 0xFF);
                            sb += float(word & 0xFF);
                            sa += float(word >> 24);
                        }
                    }
                    auto const mean = [](float sum) { return std::uint32_t(sum * 0.015625f); };
                    table[j][i][t] = mean(sa) << 24 | mean(sr) << 16 | mean(sg) << 8 | mean(sb);
                }
            }
        }
    }

    // Every pixel is written below, each row by the worker that computes it:
    // clearing first would be a single-threaded pass over 64 MiB of fresh
    // pages that nothing can see.
    kv::image lookup = kv::image::uncleared(QSize(lookup_size, lookup_size), QImage::Format_RGB32);
    told = lookup.qimage().isNull();
    std::uint32_t* const dst = lookup.words();
    if (lookup.word_count() >= std::int64_t(256) * 256 * 256) {
        int const workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        std::vector<std::thread> threads;
        int const step = (256 + workers - 1) / workers;
        for (int r0 = step; r0 < 256; r0 += step) {
            int const r1 = std::min(256, r0 + step);
            // No thread to be had, or no memory for one: do it here. Those
            // started go on; they are joined below.
            try {
                threads.emplace_back(interpolate_rows, std::cref(table), dst, r0, r1);
            } catch (std::system_error const&) {
                interpolate_rows(table, dst, r0, r1);
            } catch (std::bad_alloc const&) {
                interpolate_rows(table, dst, r0, r1);
            }
        }
        interpolate_rows(table, dst, 0, std::min(256, step));
        for (std::thread& t : threads)
            t.join();
    }
    return std::make_shared<nb_filter>(lookup, pattern.title);
}

std::shared_ptr<nb_filter> nb_filter::interpolate_mobile(nb_filter const& pattern)
{
    // Memory can run short beyond the lookup's pixels, in the handles and
    // threads around them: that is the same shortage to the user, told once.
    bool told = false;
    try {
        return build_lookup(pattern, told);
    } catch (std::bad_alloc const&) {
        if (!told)
            kv::image::report_out_of_memory(QSize(lookup_size, lookup_size));
        return nullptr;
    }
}

std::shared_ptr<nb_preview_filter> nb_filter::generate_preview(nb_filter const& filter)
{
    kv::image preview(QSize(nb_preview_filter::preview_width, nb_preview_filter::preview_height), QImage::Format_RGB32);
    std::uint32_t* const dst = preview.words();
    std::int64_t const count = preview.word_count();
    nb_base_filter const& source = filter;
    for (int a = 0; a < 17; ++a)
        for (int b = 0; b < 17; ++b)
            for (int c = 0; c < 17; ++c) {
                std::int64_t const index = a * 289 + b * 17 + c;
                if (index >= count)
                    continue;
                kv::pixel_argb const grid(std::uint8_t(node_level(a)), std::uint8_t(node_level(b)),
                                          std::uint8_t(node_level(c)), 255);
                dst[index] = source.get_replacement_color(grid).word();
            }
    return std::make_shared<nb_preview_filter>(preview, filter.title);
}
