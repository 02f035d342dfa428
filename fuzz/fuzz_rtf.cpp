// Rich text from outside: a layout's RTF text or a blob field's bytes. Any
// input must read into a document that lays out and paints within its box.
#include "reportengine/render/richtext.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Fonts need an application; no display is needed for painting into an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto document = reportengine::readRichText(bytes);
    const double height = reportengine::richTextHeight(*document, 50000);
    if (!(height >= 0))
        std::abort(); // a height the layout cannot place a band with

    // Ten pixels a millimetre, as the tests look at pages.
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(0.01, 0.01);
    reportengine::paintRichText(painter, *document, QRectF(500, 500, 5000, 5000));
    return 0;
}
