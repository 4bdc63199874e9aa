// A pattern file from outside, through the worker's road: the pattern reader
// checks the file, the header size and the data, and only a whole pattern of
// the right size comes out. The interpolation's reads rest on what is checked
// at the end.

#include <lut/nb_filter.h>
#include <lut/nb_pattern_reader.h>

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

    QSize const expected(nb_filter::pattern_width, nb_filter::pattern_height);
    nb_pattern_reader reader(*pattern_path);
    nb_pattern_reader::outcome const outcome = reader.read(expected);
    QSize const header = reader.size();
    if (header.width() < 0 || header.height() < 0)
        fail("negative size reported");
    kv::image const& image = reader.image();
    if (outcome != nb_pattern_reader::read_ok) {
        if (!image.qimage().isNull())
            fail("a refused pattern left an image");
        if (outcome == nb_pattern_reader::wrong_size && header == expected)
            fail("a pattern of the right size was refused for its size");
        return 0;
    }
    if (header != expected || image.size() != expected)
        fail("accepted a pattern of another size");
    if (image.qimage().depth() != 32 || image.qimage().bytesPerLine() != expected.width() * 4)
        fail("accepted pattern is not held as packed 32-bit words");
    if (image.word_count() < std::int64_t(expected.width()) * expected.height())
        fail("accepted pattern holds fewer words than pixels");
    return 0;
}
