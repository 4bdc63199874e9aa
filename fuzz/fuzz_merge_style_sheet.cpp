// kv::merge_style_sheet on a widget's style sheet and declarations from
// outside: input bytes up to the first zero byte are the sheet, the rest the
// declarations (both UTF-8).

#include <kv/merge_style_sheet.h>

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QWidget* widget = nullptr;

void fail(char const* what)
{
    std::fprintf(stderr, "fuzz_merge_style_sheet: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
    widget = new QWidget;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    char const* const text = reinterpret_cast<char const*>(data);
    auto const* zero = static_cast<char const*>(std::memchr(text, 0, size));
    std::size_t const sheet_size = zero ? std::size_t(zero - text) : size;
    QString const sheet = QString::fromUtf8(text, int(sheet_size));
    QString declarations = zero ? QString::fromUtf8(zero + 1, int(size - sheet_size - 1)) : QString();
    QString const given = declarations;

    widget->setStyleSheet(sheet);
    kv::merge_style_sheet(widget, declarations);
    QString const merged = widget->styleSheet();

    if (given.isEmpty()) {
        if (merged != sheet || !declarations.isEmpty())
            fail("empty declarations changed something");
        return 0;
    }
    if (!declarations.endsWith(QLatin1Char(';')) || declarations.left(given.size()) != given)
        fail("declarations not ended with one ';'");
    // The last declaration is merged after every other one, so it stands in the result.
    int const last_start = declarations.lastIndexOf(QLatin1Char(';'), declarations.size() - 2) + 1;
    QString const last = declarations.mid(last_start);
    if (last.contains(QLatin1Char(':')) && !merged.contains(last))
        fail("last declaration missing from the merged sheet");
    return 0;
}
