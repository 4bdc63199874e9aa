#include <lut/jpeg_pattern.h>
#include <lut/pattern_bytes.h>

#include <QImage>
#include <QtGlobal>

#include <csetjmp>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, whose configuration decides which messages exist.
#include <jerror.h>

namespace {

// The warnings after which rows hold filler instead of the file's pixels: the
// data ran out, hit a marker, lost a restart interval or could not be decoded.
// Others (an odd JFIF revision or Adobe transform code, a bad ICC chunk) leave
// the pixels as the file holds them.
//
// The Huffman decoder reads ahead, so the end of the file is met even when
// only the end marker is missing; it warns of a marker hit when bits it needs
// are missing, which is what counts, and scans lost as a whole are looked
// for after the last row. Arithmetic coding takes a marker for zero bits by
// design: there the end of the file is all there is to go by.
//
// Stray bytes before a marker are harmless in the header and in Huffman data,
// whose decoder reports a marker that cuts its data. Arithmetic data runs up
// to the next marker and gives no such sign: a marker written into it ends
// the scan early, and the rest of its data is then skipped as stray bytes.
// Once scans are read, stray bytes in an arithmetic-coded file are lost data.
bool means_missing_data(int code, bool end_of_file_counts, bool stray_bytes_count)
{
    switch (code) {
    case JWRN_JPEG_EOF:
        return end_of_file_counts;
    case JWRN_EXTRANEOUS_DATA:
        return stray_bytes_count;
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    // A refinement scan for bits no earlier scan sent: a lost scan, which
    // later ones hide from the coefficient check below.
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
        return true;
    default:
        return false;
    }
}

struct error_manager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool end_of_file_counts = true;
    bool stray_bytes_count = false;
    bool missing_data = false;
};

void error_exit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<error_manager*>(info->err)->jump, 1);
}

void emit_message(j_common_ptr info, int level)
{
    auto* err = reinterpret_cast<error_manager*>(info->err);
    if (level < 0) {
        ++err->pub.num_warnings;
        if (means_missing_data(err->pub.msg_code, err->end_of_file_counts, err->stray_bytes_count))
            err->missing_data = true;
    }
}

void output_message(j_common_ptr)
{
}

// libjpeg walks the kept bytes forward only, a piece at a time.
struct bytes_source
{
    jpeg_source_mgr pub;
    pattern_bytes* bytes = nullptr;
    qint64 next = 0; // the first byte not yet given to libjpeg
};

JOCTET const end_of_image[2] = {0xFF, JPEG_EOI};

void init_source(j_decompress_ptr)
{
}

boolean fill_input_buffer(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<bytes_source*>(info->src);
    pattern_bytes::span const piece = src->bytes->at(src->next);
    if (piece.size == 0) {
        if (src->bytes->short_of_memory())
            ERREXIT(info, JERR_OUT_OF_MEMORY);
        // A read error is data that is not there, as is the end of the file.
        WARNMS(info, JWRN_JPEG_EOF);
        src->pub.next_input_byte = end_of_image;
        src->pub.bytes_in_buffer = sizeof end_of_image;
        return TRUE;
    }
    src->pub.next_input_byte = piece.data;
    src->pub.bytes_in_buffer = size_t(piece.size);
    src->next += piece.size;
    return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    auto* src = reinterpret_cast<bytes_source*>(info->src);
    while (size_t(count) > src->pub.bytes_in_buffer) {
        count -= long(src->pub.bytes_in_buffer);
        fill_input_buffer(info);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

void term_source(j_decompress_ptr)
{
}

// Called at least once in every scan, with the scan's header read.
struct scan_watch
{
    jpeg_progress_mgr pub{};
    unsigned components_seen = 0;
};

void progress_monitor(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    // Each scan is a pass over the whole image, however little data it holds.
    if (info->input_scan_number > nb_pattern_reader::max_scans)
        error_exit(common);
    auto* watch = reinterpret_cast<scan_watch*>(info->progress);
    for (int i = 0; i < info->comps_in_scan; ++i)
        watch->components_seen |= 1u << info->cur_comp_info[i]->component_index;
}

// Everything the decode keeps lives here, outside the frame that calls
// setjmp, so that nothing a longjmp leaves behind is indeterminate. The
// callbacks above neither allocate nor throw: libjpeg's frames are left by
// the longjmp alone.
struct jpeg_job
{
    // Zeroed, so that destroying it is safe however far creation got.
    jpeg_decompress_struct info{};
    error_manager err;
    bytes_source src;
    scan_watch scans;
    // What the read gives, set before each step to what a failure in it
    // means; libjpeg gives up by a longjmp, which leaves it as it was.
    nb_pattern_reader::outcome result = nb_pattern_reader::out_of_memory;
    QSize size{0, 0};
    QImage words;
    std::vector<JSAMPROW> rows;
    std::vector<JSAMPLE> cmyk;
};

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE word_space = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE word_space = JCS_EXT_XRGB;
#endif

// Qt's reader decodes RGB and grey through 24-bit and 8-bit rows and widens
// them to 0xFFRRGGBB; libjpeg-turbo writes the same words directly (its X byte
// is 0xFF). CMYK is turned into RGB as Qt does, for inverted (Adobe) data.
// The image and the row tables are allocated between libjpeg's calls, and a
// std::bad_alloc for them leaves this frame as any exception does.
void decode(jpeg_job& job, QSize const& expected)
{
    if (setjmp(job.err.jump)) {
        // libjpeg gives up when it cannot get memory, at creation or later: a
        // progressive file needs its coefficients (12 MiB for a pattern) as well.
        if (job.err.pub.msg_code == JERR_OUT_OF_MEMORY)
            job.result = nb_pattern_reader::out_of_memory;
        return;
    }

    // Creation allocates, and a failed allocation jumps to the line above.
    jpeg_create_decompress(&job.info);
    job.info.src = &job.src.pub;
    job.scans.pub.progress_monitor = progress_monitor;
    job.info.progress = &job.scans.pub;

    // A header libjpeg cannot read is no image, as for Qt's reader.
    job.result = nb_pattern_reader::wrong_size;
    jpeg_read_header(&job.info, TRUE);
    job.size = QSize(int(job.info.image_width), int(job.info.image_height));
    if (job.size != expected)
        return;
    job.err.end_of_file_counts = job.info.arith_code;

    bool const cmyk = job.info.out_color_space == JCS_CMYK;
    if (job.info.out_color_space == JCS_RGB || job.info.out_color_space == JCS_GRAYSCALE) {
        job.info.out_color_space = word_space;
    } else if (!cmyk) {
        // A colour layout Qt cannot show either: no image.
        job.size = QSize(0, 0);
        return;
    }
    // Qt's settings for its default quality.
    job.info.dct_method = JDCT_ISLOW;
    job.info.do_fancy_upsampling = TRUE;

    // Every row is written below, or the image is dropped as damaged.
    job.result = nb_pattern_reader::out_of_memory;
    job.words = QImage(expected, QImage::Format_RGB32);
    if (job.words.isNull())
        return;
    auto* const words = reinterpret_cast<std::uint32_t*>(job.words.bits());
    int const width = expected.width();
    if (cmyk) {
        job.cmyk.resize(size_t(width) * 4);
        job.rows.assign(1, job.cmyk.data());
    } else {
        job.rows.resize(size_t(expected.height()));
        for (int y = 0; y < expected.height(); ++y)
            job.rows[size_t(y)] = reinterpret_cast<JSAMPROW>(words + std::ptrdiff_t(y) * width);
    }

    job.result = nb_pattern_reader::damaged;
    job.err.stray_bytes_count = job.info.arith_code;
    jpeg_start_decompress(&job.info);
    while (job.info.output_scanline < job.info.output_height) {
        JDIMENSION const y = job.info.output_scanline;
        if (!cmyk) {
            jpeg_read_scanlines(&job.info, job.rows.data() + y, job.info.output_height - y);
            continue;
        }
        jpeg_read_scanlines(&job.info, job.rows.data(), 1);
        JSAMPLE const* in = job.cmyk.data();
        std::uint32_t* out = words + std::ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x, in += 4) {
            int const k = in[3];
            out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
        }
    }

    // A progressive file that lost scans but kept its end marker gives no
    // warning: its coefficients show what is missing, each at the bit
    // position its last scan left it at (-1: never sent).
    if (job.info.progressive_mode) {
        for (int c = 0; c < job.info.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (job.info.coef_bits[c][k] != 0)
                    job.err.missing_data = true;
    }
    // Sequential scans that were lost leave their components out.
    if (!job.info.progressive_mode && job.scans.components_seen != (1u << job.info.num_components) - 1)
        job.err.missing_data = true;
    // A single arithmetic scan may end in the end marker or just before a
    // marker; any other marker it ran into was written into its data.
    if (job.info.arith_code && !jpeg_has_multiple_scans(&job.info) && job.info.unread_marker != 0
        && job.info.unread_marker != JPEG_EOI)
        job.err.missing_data = true;

    // Every row is decoded; what follows the last scan cannot change a pixel,
    // and a file may go on for gigabytes before its end marker, if any.
    jpeg_abort_decompress(&job.info);
    job.result = job.err.missing_data ? nb_pattern_reader::damaged : nb_pattern_reader::read_ok;
}

} // namespace

jpeg_pattern read_jpeg_pattern(pattern_bytes& bytes, QSize const& expected)
{
    jpeg_job job;
    job.info.err = jpeg_std_error(&job.err.pub);
    job.err.pub.error_exit = error_exit;
    job.err.pub.emit_message = emit_message;
    job.err.pub.output_message = output_message;
    job.src.bytes = &bytes;
    job.src.pub.init_source = init_source;
    job.src.pub.fill_input_buffer = fill_input_buffer;
    job.src.pub.skip_input_data = skip_input_data;
    job.src.pub.resync_to_restart = jpeg_resync_to_restart;
    job.src.pub.term_source = term_source;
    job.src.pub.bytes_in_buffer = 0;
    job.src.pub.next_input_byte = nullptr;

    jpeg_pattern pattern;
    try {
        decode(job, expected);
        if (job.result == nb_pattern_reader::read_ok)
            pattern.image = kv::image(std::move(job.words));
    } catch (std::bad_alloc const&) {
        job.result = nb_pattern_reader::out_of_memory;
    }
    jpeg_destroy_decompress(&job.info);
    pattern.result = job.result;
    pattern.size = job.size;
    return pattern;
}
