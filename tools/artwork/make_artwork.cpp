// Draws the toolkit's and the product's embedded images.
//   make_artwork <toolkit resources dir> <product resources dir> <font dir>
// Everything is drawn from code (no source images), for the dark scheme:
// background rgb(47,47,47), text rgb(198,213,210), borders rgb(99,99,99).

#include <QConicalGradient>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The scheme's text colour, used for the captions, the tick, the combo arrow, the strokes on the
// faces and the logo's word; face_colour fills only the border frames.
const QColor text_colour(198, 213, 210);
const QColor face_colour(47, 47, 47);

// A transparent ARGB32 canvas: any pixel a drawing leaves alone stays fully clear in the PNG.
QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// Makes the parent folders first, so a fresh resources tree works. A failed write ends the program
// with status 1, so whatever runs the generator sees it. Each file written is listed with its
// size.
void save(const QImage& img, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%4dx%-4d %s\n", img.width(), img.height(), qPrintable(path));
}

// White on transparent from a character mask: '#' opaque, 'o' and '.' softer
// edge pixels, anything else clear. Tinting recolours only the alpha shape.
QImage white_mask(const std::vector<const char*>& rows)
{
    // The width comes from the first row, so every row must be at least that long; the masks in
    // main keep all rows the same length.
    const int h = int(rows.size());
    const int w = int(std::strlen(rows[0]));
    QImage img = blank(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int a = 0;
            switch (rows[y][x]) {
            case '#':
                a = 255;
                break;
            case 'o':
                a = 150;
                break;
            case '.':
                a = 70;
                break;
            default:
                break;
            }
            img.setPixelColor(x, y, QColor(255, 255, 255, a));
        }
    }
    return img;
}

// Deterministic noise so that rerunning the generator reproduces the files.
struct lcg
{
    // Seeded by the caller; every call to next advances it, so the order of the calls fixes the
    // output.
    quint32 state;
    int next(int range) // -range..range
    {
        state = state * 1664525u + 1013904223u;
        // The step uses the well-known 1664525 and 1013904223 constants and wraps modulo 2^32.
        // Only bits 16 and up are kept, as the low bits of such a generator repeat quickly. The
        // modulus maps them to 0..2*range, so range 2 gives 0..4 and then -2..2.
        return int((state >> 16) % quint32(2 * range + 1)) - range;
    }
};

int clamp255(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// 9x9 frames that style sheets slice 3 pixels from each edge; the centre 3x3
// is stretched, so it must be one colour.
QImage frame_dark_normal()
{
    // Rows and columns 1 and 7 make the bevel. The else chain lets row 1 win over column 1, so
    // (1,1) is 66. Pixels 3..5 both ways form the stretched centre and stay 36.
    QImage img = blank(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            QColor c(36, 36, 36);
            if (y == 1 && x >= 1 && x <= 7)
                c = QColor(66, 66, 66);
            else if (x == 1 && y >= 1 && y <= 7)
                c = QColor(56, 56, 56);
            else if (y == 7 || x == 7)
                c = QColor(31, 31, 31);
            // This is set after the bevel, so the outer ring is black everywhere, including where
            // row 1 or column 7 reach the edge.
            if (x == 0 || y == 0 || x == 8 || y == 8)
                c = QColor(0, 0, 0);
            img.setPixelColor(x, y, c);
        }
    // rounded look: corners half transparent
    for (auto p : {QPoint(0, 0), QPoint(8, 0), QPoint(0, 8), QPoint(8, 8)})
        img.setPixelColor(p, QColor(0, 0, 0, 110));
    return img;
}

QImage frame_dark_pressed()
{
    QImage img = blank(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Darker throughout than the normal frame, with a shadow instead of a highlight on the
            // top row and left column; the centre 3x3 stays 15.
            QColor c(15, 15, 15);
            if (y == 1 && x >= 1 && x <= 7)
                c = QColor(6, 6, 6); // inner shadow
            else if (x == 1 && y >= 1 && y <= 7)
                c = QColor(9, 9, 9);
            if (x == 0 || y == 0 || x == 8 || y == 8)
                c = QColor(0, 0, 0);
            img.setPixelColor(x, y, c);
        }
    // softened corners: clear outer corner, half-covered neighbours
    for (auto p : {QPoint(0, 0), QPoint(8, 0), QPoint(0, 8), QPoint(8, 8)})
        img.setPixelColor(p, QColor(0, 0, 0, 0));
    // The eight pixels beside the cleared corners get alpha 120, so the pressed outline reads as
    // rounded.
    for (auto p : {QPoint(1, 0), QPoint(0, 1), QPoint(7, 0), QPoint(8, 1), QPoint(0, 7), QPoint(1, 8), QPoint(8, 7),
                   QPoint(7, 8)})
        img.setPixelColor(p, QColor(0, 0, 0, 120));
    return img;
}

// For buttons that sit on the textured header strips: a translucent frame
// that lets the strip show through.
QImage frame_header(bool pressed)
{
    QImage img = blank(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Every pixel is translucent so the strip beneath shows through: white alpha 14 at
            // rest, black alpha 110 pressed. Only row 1 and the border differ, which leaves the
            // centre 3x3 uniform.
            QColor c = pressed ? QColor(0, 0, 0, 110) : QColor(255, 255, 255, 14);
            if (!pressed && y == 1)
                c = QColor(255, 255, 255, 34);
            if (pressed && y == 1)
                c = QColor(0, 0, 0, 150);
            // Checked after row 1, so the border overrides the row-1 colour at x 0 and 8.
            if (x == 0 || y == 0 || x == 8 || y == 8)
                c = QColor(0, 0, 0, pressed ? 200 : 150);
            img.setPixelColor(x, y, c);
        }
    for (auto p : {QPoint(0, 0), QPoint(8, 0), QPoint(0, 8), QPoint(8, 8)})
        img.setPixelColor(p, QColor(0, 0, 0, 40));
    return img;
}

// Flat buttons: nothing at rest, a soft darkening while pressed.
QImage frame_blank(bool pressed)
{
    QImage img = blank(9, 9);
    if (!pressed)
        return img;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // The ring is lighter than the inside (alpha 40 against 70), and the corners are
            // cleared below.
            const bool edge = x == 0 || y == 0 || x == 8 || y == 8;
            img.setPixelColor(x, y, QColor(0, 0, 0, edge ? 40 : 70));
        }
    for (auto p : {QPoint(0, 0), QPoint(8, 0), QPoint(0, 8), QPoint(8, 8)})
        img.setPixelColor(p, QColor(0, 0, 0, 0));
    return img;
}

QImage checkbox_image(bool checked, bool enabled)
{
    // A 16x16 box with a one-pixel border; the disabled face equals the scheme's background, so
    // the box sinks into it.
    QImage img = blank(16, 16);
    const QColor border = enabled ? QColor(99, 99, 99) : QColor(75, 75, 75);
    const QColor face = enabled ? QColor(38, 38, 38) : QColor(47, 47, 47);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
            QColor c = edge ? border : face;
            if (enabled && !edge && y == 1)
                c = QColor(28, 28, 28); // sunken top
            img.setPixelColor(x, y, c);
        }
    if (checked) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(enabled ? text_colour : QColor(100, 100, 100), 2.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath tick;
        // The tick runs down-right from (3.8, 8.2) to (6.8, 11.2), then up to (12.2, 4.6), staying
        // inside the border. Round caps and joins keep its ends soft.
        tick.moveTo(3.8, 8.2);
        tick.lineTo(6.8, 11.2);
        tick.lineTo(12.2, 4.6);
        p.drawPath(tick);
    }
    return img;
}

QImage combobox_arrow()
{
    QImage img = blank(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(text_colour);
    // A downward triangle centred on x = 12 in the 24x24 image, 9 px wide and 5.5 px tall.
    const QPointF tri[3] = {QPointF(7.5, 9.5), QPointF(16.5, 9.5), QPointF(12, 15)};
    p.drawPolygon(tri, 3);
    return img;
}

// 9x9 opaque bevel around the export locations: light top and left, dark
// right and bottom, black last row.
QImage border_frame(bool with_top)
{
    // Opaque, unlike the button frames: it is filled with the background first.
    QImage img(9, 9, QImage::Format_ARGB32);
    img.fill(face_colour);
    // Later writes win where the lines cross. (0,7) gets 33 at i = 0 and 70 at i = 7, then 50
    // below. (0,0) ends 70, as the left column is written after the top row.
    for (int i = 0; i < 9; ++i) {
        if (with_top)
            img.setPixelColor(i, 0, QColor(82, 82, 82));
        img.setPixelColor(0, i, QColor(70, 70, 70));
        img.setPixelColor(8, i, QColor(29, 29, 29));
        img.setPixelColor(i, 7, QColor(33, 33, 33));
        img.setPixelColor(i, 8, QColor(0, 0, 0));
    }
    // With a top row, (8,0) ends 82 from the loop and is softened to 56 here; without one, it
    // keeps the right column's 29.
    if (with_top)
        img.setPixelColor(8, 0, QColor(56, 56, 56));
    img.setPixelColor(0, 7, QColor(50, 50, 50));
    return img;
}

QImage header_strip(int w, int h, int top, int bottom, quint32 seed)
{
    // Every pixel is written below, so the image needs no fill.
    QImage img(w, h, QImage::Format_ARGB32);
    lcg rnd{seed};
    // brushed look: each row gets a small offset, each pixel a little grain
    std::vector<int> row_shift(h);
    // The row offsets are drawn first, then one value per pixel in row order, so the seed and both
    // sizes fix every pixel.
    for (int y = 0; y < h; ++y)
        row_shift[y] = rnd.next(2);
    for (int y = 0; y < h; ++y) {
        // t runs 0..1 down the strip, and the h > 1 test keeps a one-row strip from dividing by
        // zero. For Head.png (h 97, grey 58 to 40), row 48 has t 0.5 and base 49 before its
        // offset.
        const double t = h > 1 ? double(y) / (h - 1) : 0.0;
        const int base = int(top + (bottom - top) * t + 0.5) + row_shift[y];
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int v = clamp255(base + rnd.next(2));
            // Blue one step above red and green gives the grey a faint cool cast; qRgb sets alpha
            // 255.
            line[x] = qRgb(v, v, clamp255(v + 1));
        }
    }
    // Row 0 and the last row are overwritten: a highlight 22 above the top grey (80 for Head.png)
    // and a near-black line.
    for (int x = 0; x < w; ++x) {
        const int hi = clamp255(top + 22);
        img.setPixel(x, 0, qRgb(hi, hi, hi));
        img.setPixel(x, h - 1, qRgb(12, 12, 12));
    }
    return img;
}

QFont caption_font(int pixel_size)
{
    // The family must already be registered, which main does before any drawing. Without hinting,
    // the glyph shapes do not depend on the host's hinting settings.
    QFont f(QStringLiteral("FreeSans"));
    f.setBold(true);
    f.setPixelSize(pixel_size);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QImage face_background(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    // A vertical gradient comes first, then the 1-pixel dark outline, and then a highlight on row
    // 1, drawn after the outline so that it stays visible.
    g.setColorAt(0.0, QColor(74, 78, 78));
    g.setColorAt(1.0, QColor(30, 32, 33));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(104, 108, 108));
    p.drawLine(1, 0, w - 2, 0);
    p.setPen(QColor(14, 14, 14));
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(QColor(92, 96, 96));
    p.drawLine(1, 1, w - 2, 1);
    return img;
}

void draw_caption(QPainter& p, int w, int baseline, const QString& text)
{
    p.setFont(caption_font(9));
    // The text is centred by its advance; integer division rounds the start down by at most half a
    // pixel. A translucent black copy one pixel lower is drawn first as a shadow.
    const int tw = p.fontMetrics().horizontalAdvance(text);
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText((w - tw) / 2, baseline + 1, text);
    p.setPen(text_colour);
    p.drawText((w - tw) / 2, baseline, text);
}

QImage neutral_filter_face()
{
    QImage img = face_background(90, 60);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // a disk: body, shutter and a label strip of grey steps
    const QRectF body(33.5, 7.5, 23, 23);
    QPainterPath outline;
    // The top-right corner is cut diagonally by 4 px; the other three are rounded with 2 px
    // quadratic curves.
    outline.moveTo(body.left() + 2, body.top());
    outline.lineTo(body.right() - 4, body.top());
    outline.lineTo(body.right(), body.top() + 4);
    outline.lineTo(body.right(), body.bottom() - 2);
    outline.quadTo(body.right(), body.bottom(), body.right() - 2, body.bottom());
    outline.lineTo(body.left() + 2, body.bottom());
    outline.quadTo(body.left(), body.bottom(), body.left(), body.bottom() - 2);
    outline.lineTo(body.left(), body.top() + 2);
    outline.quadTo(body.left(), body.top(), body.left() + 2, body.top());
    p.setPen(QPen(text_colour, 1.4));
    p.setBrush(QColor(40, 42, 43));
    p.drawPath(outline);
    p.setBrush(text_colour);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(38.5, 7.5, 12, 7));
    p.setBrush(QColor(40, 42, 43));
    p.drawRect(QRectF(46, 9, 2.5, 4));
    const QRectF label(37.5, 18.5, 15, 9.5);
    // Five steps from grey 60 to 220, each 3 px wide, exactly fill the label's 15 px.
    for (int i = 0; i < 5; ++i) {
        const int v = 60 + i * 40;
        p.setBrush(QColor(v, v, v));
        p.drawRect(QRectF(label.left() + i * 3.0, label.top(), 3.0, label.height()));
    }
    draw_caption(p, img.width(), 49, QStringLiteral("NEUTRAL FILTER"));
    return img;
}

QImage filter_to_lut_face()
{
    QImage img = face_background(90, 60);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // an arrow from a tile of colour steps towards the table
    const QColor steps[4] = {QColor(176, 86, 80), QColor(196, 170, 84), QColor(88, 160, 112), QColor(86, 120, 186)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(steps[i]);
        // i % 2 picks the column and i / 2 the row, laying the four colours out as a 2x2 tile of 6
        // px cells starting at (22, 13).
        p.drawRect(QRectF(22 + (i % 2) * 6.0, 13 + (i / 2) * 6.0, 6.0, 6.0));
    }
    QPen pen(text_colour, 2.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(40, 19), QPointF(63, 19));
    QPainterPath head;
    head.moveTo(56, 12.5);
    head.lineTo(64, 19);
    head.lineTo(56, 25.5);
    p.drawPath(head);
    draw_caption(p, img.width(), 49, QStringLiteral("3D LUT"));
    return img;
}

// The mark: a ring of hues around a 3x3 grid of colour steps.
void draw_mark(QPainter& p, const QPointF& centre, double radius)
{
    // Saved and restored so that the render hint, pen and brush set here do not reach the caller's
    // later drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double ring = radius * 0.24;
    QConicalGradient hues(centre, 90);
    const int n = 12;
    // There are 13 stops for 12 steps. The last, i = 12, has hue 360 % 360 = 0 like the first, so
    // the ring meets itself without a seam; the gradient starts at 90 degrees.
    for (int i = 0; i <= n; ++i)
        hues.setColorAt(double(i) / n, QColor::fromHsv((i * 360 / n) % 360, 150, 215));
    QPainterPath band;
    // Two circles in one path: with a path's default odd-even fill, only the band between them is
    // painted.
    band.addEllipse(centre, radius, radius);
    band.addEllipse(centre, radius - ring, radius - ring);
    p.setPen(Qt::NoPen);
    p.setBrush(hues);
    p.drawPath(band);
    // The outline width scales with the mark but never drops below 1: radius 26 gives 1, and
    // radius 92 gives 2.3.
    p.setPen(QPen(QColor(0, 0, 0, 120), std::max(1.0, radius / 40)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.drawEllipse(centre, radius - ring, radius - ring);

    // The grid is 1.12 inner radii wide and is centred by moving back 1.5 cells. For radius 26 the
    // ring is 6.24, the cell about 7.4 and the gap 1.
    const double cell = (radius - ring) * 1.12 / 3;
    const double gap = std::max(1.0, cell * 0.12);
    const QPointF origin = centre - QPointF(1.5 * cell, 1.5 * cell);
    p.setPen(Qt::NoPen);
    for (int gy = 0; gy < 3; ++gy)
        for (int gx = 0; gx < 3; ++gx) {
            // red rises to the right, green downwards, like the pattern's tiles
            p.setBrush(QColor(70 + gx * 70, 70 + gy * 70, 150));
            p.drawRoundedRect(
                QRectF(origin.x() + gx * cell + gap / 2, origin.y() + gy * cell + gap / 2, cell - gap, cell - gap), gap,
                gap);
        }
    p.restore();
}

QImage logo()
{
    // 229x70, but the main window shows only the top 66 rows: keep the
    // drawing inside those.
    QImage img = blank(229, 70);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Radius 26 at y 33 keeps the mark within rows 7 to 59, inside the 66 rows that are shown.
    draw_mark(p, QPointF(31, 33), 26);
    QFont word(QStringLiteral("FreeSans"));
    word.setBold(true);
    word.setPixelSize(34);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    p.setFont(word);
    // The word is drawn twice: first a translucent black copy one pixel down and right as a
    // shadow, then the text itself.
    p.setPen(QColor(0, 0, 0, 140));
    p.drawText(67, 41, QStringLiteral("HUEMILL"));
    p.setPen(text_colour);
    p.drawText(66, 40, QStringLiteral("HUEMILL"));
    QFont sub(QStringLiteral("FreeSans"));
    sub.setPixelSize(11);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    p.setFont(sub);
    p.setPen(QColor(129, 136, 133));
    p.drawText(68, 56, QStringLiteral("PATTERN TO 3D LUT"));
    return img;
}

QImage app_icon()
{
    QImage img = blank(256, 256);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The 240 px tile leaves an 8 px margin on each side. The inner highlight is inset 4 more,
    // with its corner radius reduced by the same 4.
    const QRectF tile(8, 8, 240, 240);
    QLinearGradient g(0, tile.top(), 0, tile.bottom());
    g.setColorAt(0.0, QColor(70, 73, 73));
    g.setColorAt(1.0, QColor(30, 31, 32));
    p.setPen(QPen(QColor(12, 12, 12), 3));
    p.setBrush(g);
    p.drawRoundedRect(tile, 44, 44);
    p.setPen(QPen(QColor(255, 255, 255, 30), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tile.adjusted(4, 4, -4, -4), 40, 40);
    draw_mark(p, QPointF(128, 128), 92);
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    // Font registration and painting text need the application object, so it comes before any font
    // or drawing.
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_artwork <toolkit resources> <product resources> <font dir>\n");
        return 2;
    }
    const QString kit = QString::fromLocal8Bit(argv[1]);
    const QString product = QString::fromLocal8Bit(argv[2]);
    const QString fonts = QString::fromLocal8Bit(argv[3]);
    // Both faces are required: caption_font asks for bold FreeSans and the logo's subtitle for the
    // regular face. A missing file stops the run before any image is written.
    for (const char* name : {"FreeSans.ttf", "FreeSansBold.ttf"})
        if (QFontDatabase::addApplicationFont(fonts + QLatin1Char('/') + QLatin1String(name)) < 0) {
            std::fprintf(stderr, "cannot load font %s\n", name);
            return 1;
        }

    save(frame_dark_normal(), kit + "/gui/button/dark_normal.png");
    save(frame_dark_pressed(), kit + "/gui/button/dark_pressed.png");
    save(frame_header(false), kit + "/gui/button/header_normal.png");
    save(frame_header(true), kit + "/gui/button/header_pressed.png");
    save(frame_blank(false), kit + "/gui/button/blank_normal.png");
    save(frame_blank(true), kit + "/gui/button/blank_pressed.png");
    save(checkbox_image(false, true), kit + "/gui/checkbox/unchecked.png");
    save(checkbox_image(true, true), kit + "/gui/checkbox/checked.png");
    save(checkbox_image(false, false), kit + "/gui/checkbox/disabled_unchecked.png");
    save(checkbox_image(true, false), kit + "/gui/checkbox/disabled_checked.png");
    save(combobox_arrow(), kit + "/gui/combobox/arrow.png");

    const QString img = product + "/images/";
    save(white_mask({
             " ### ",
             " ### ",
             "     ",
             "#### ",
             " ### ",
             " ### ",
             " ### ",
             " ### ",
             " ### ",
             " ### ",
             "#####",
         }),
         img + "icon_about.png");
    save(white_mask({
             ".####o.",
             "##o .##",
             "##   ##",
             "    o##",
             "   o##.",
             "  o##. ",
             "  ##o  ",
             "  ##   ",
             "       ",
             "  ##   ",
             "  ##   ",
         }),
         img + "icon_help.png");
    save(white_mask({
             ".####.       ",
             "######o      ",
             "#############",
             "#           #",
             "#           #",
             "#           #",
             "#           #",
             "#           #",
             "#           #",
             "#           #",
             "#           #",
             "#############",
         }),
         img + "icon_open.png");
    save(neutral_filter_face(), img + "neutral_filter.png");
    save(filter_to_lut_face(), img + "filter_to_lut.png");
    save(logo(), img + "logo.png");
    // Fixed seeds keep the two strips different from each other and identical between runs.
    save(header_strip(800, 97, 58, 40, 0x2a17u), img + "Head.png");
    save(header_strip(800, 79, 44, 31, 0x51c3u), img + "Head_Dark.png");
    save(border_frame(true), img + "border.png");
    save(border_frame(false), img + "border_topless.png");
    save(app_icon(), img + "icon.png");
    return 0;
}
