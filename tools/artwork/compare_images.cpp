// compare_images <a> <b>: whether two images are the same drawing. Qt's
// painting and format conversions take other SIMD paths on other processors,
// and these may round a half-covered edge pixel one step apart: a channel
// may differ by one, nothing more, and the sizes must agree.
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare_images <a> <b>\n");
        return 2;
    }
    QImage const a = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    QImage const b = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_ARGB32);
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        std::fprintf(stderr, "%s, %s: not two images of one size\n", argv[1], argv[2]);
        return 1;
    }
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb const p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                apart = std::max(apart, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    if (apart > 1) {
        std::fprintf(stderr, "%s, %s: a channel differs by %d\n", argv[1], argv[2], apart);
        return 1;
    }
    return 0;
}
