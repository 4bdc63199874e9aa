// An image format of the tests' own, for a plug-in that cannot get the memory
// a file asks for: a file that begins with "huemill bad_alloc in size()"
// throws std::bad_alloc when its size is asked for, one that begins with
// "huemill bad_alloc in read()" claims the pattern's size and throws when it
// is read. Loaded from the build tree by the tests that add its folder to
// Qt's library paths.

#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QSize>
#include <QVariant>

#include <new>

namespace {

QByteArray const magic("huemill bad_alloc in ");

bool claims(QIODevice* device)
{
    return device && device->isReadable() && device->peek(magic.size()) == magic;
}

class bad_alloc_handler : public QImageIOHandler
{
public:
    bool canRead() const override
    {
        if (!claims(device()))
            return false;
        setFormat("huemill-bad-alloc");
        return true;
    }

    bool read(QImage*) override { throw std::bad_alloc(); }

    bool supportsOption(ImageOption option) const override { return option == Size; }

    QVariant option(ImageOption option) const override
    {
        if (option != Size || !device())
            return QVariant();
        if (device()->peek(magic.size() + 6).endsWith("size()"))
            throw std::bad_alloc();
        return QSize(1496, 1360);
    }
};

} // namespace

class bad_alloc_image_plugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "bad_alloc_image_plugin.json")

public:
    Capabilities capabilities(QIODevice* device, QByteArray const& format) const override
    {
        if (format == "huemill-bad-alloc")
            return CanRead;
        return format.isEmpty() && claims(device) ? CanRead : Capabilities();
    }

    QImageIOHandler* create(QIODevice* device, QByteArray const& format) const override
    {
        auto* handler = new bad_alloc_handler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

#include "bad_alloc_image_plugin.moc"
