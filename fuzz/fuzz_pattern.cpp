// A pattern file from outside, through the worker's road: header probe, size
// check, load. The interpolation's reads rest on what is checked at the end.

#include <lut/nb_filter.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

QString* pattern_path = nullptr;

void fail(char const* what)
{
    std::fprintf(stderr, "fuzz_pattern: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // Decoders complain about every broken input; that is not a finding.
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
    QString const dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    pattern_path = new QString(QStringLiteral("%1/huemill-fuzz-%2.jpg").arg(dir).arg(getpid()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    {
        QFile file(*pattern_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("cannot write the input file");
        if (file.write(reinterpret_cast<char const*>(data), qint64(size)) != qint64(size))
            fail("cannot write the input file");
    }

    QSize const header = nb_filter::read_size(*pattern_path);
    if (header.width() < 0 || header.height() < 0)
        fail("negative size reported");
    // The worker decodes only what its header says is a pattern; smaller images
    // are decoded too, for the widening of other pixel formats. A claim beyond
    // what the image handle decodes at all must leave it empty without trying.
    std::int64_t const pixels = std::int64_t(header.width()) * header.height();
    if (pixels > std::int64_t(1) << 26) {
        if (!kv::image(*pattern_path).qimage().isNull())
            fail("a huge claimed size was decoded");
        return 0;
    }
    if (pixels > std::int64_t(nb_filter::pattern_width) * nb_filter::pattern_height)
        return 0;

    nb_filter filter(*pattern_path);
    QSize const loaded = filter.image.size();
    if (!filter.image_is_valid() || filter.is_high_resolution())
        return 0;
    if (loaded != QSize(nb_filter::pattern_width, nb_filter::pattern_height))
        fail("accepted a pattern of another size");
    if (filter.image.qimage().depth() != 32 || filter.image.qimage().bytesPerLine() != loaded.width() * 4)
        fail("accepted pattern is not held as packed 32-bit words");
    if (filter.image.word_count() < std::int64_t(loaded.width()) * loaded.height())
        fail("accepted pattern holds fewer words than pixels");
    return 0;
}
