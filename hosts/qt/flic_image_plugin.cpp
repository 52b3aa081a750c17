#include "hosts/qt/flic_image_plugin.h"

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QVariant>
#include <QtEndian>
#include <climits>
#include <cstring>

namespace {

// The header's type word at offset 4.
constexpr qint64 kTypeOffset = 4;
constexpr quint16 kTypeFli = FLIC_FORMAT_FLI;
constexpr quint16 kTypeFlc = FLIC_FORMAT_FLC;

bool IsFlicFormatName(const QByteArray& format) {
    const QByteArray name = format.toLower();
    return name == "flc" || name == "fli" || name == "flx";
}

// The delay a new file gets, as the flic tool gives one (a one-page file shows it only to
// players that loop).
constexpr uint32_t kNewFileDelayMs = 70;
constexpr uint32_t kFliTicksPerSecond = 70;

// The picture as 256 colours and an index a pixel: an 8-bit picture as it is, any other reduced
// by Qt; transparent pixels over black, as the format has no transparency.
QImage IndexedPicture(const QImage& image) {
    if (image.format() == QImage::Format_Indexed8 && !image.hasAlphaChannel()) return image;
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        // Premultiplied colours are the colours over black.
        opaque = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        opaque.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return opaque.convertToFormat(QImage::Format_Indexed8);
}

// The bytes libflic writes, at the offsets it gives.
int StoreBytes(void* user, uint64_t offset, const void* bytes, size_t count) {
    QByteArray& file = *static_cast<QByteArray*>(user);
    const uint64_t end = offset + count;
    if (end > static_cast<uint64_t>(INT_MAX)) return 1;
    if (static_cast<uint64_t>(file.size()) < end) file.resize(static_cast<qsizetype>(end), '\0');
    std::memcpy(file.data() + offset, bytes, count);
    return 0;
}

}  // namespace

QImageIOPlugin::Capabilities FlicImagePlugin::capabilities(QIODevice* device,
                                                           const QByteArray& format) const {
    if (IsFlicFormatName(format)) return CanRead | CanWrite;
    if (!format.isEmpty()) return {};
    if (device != nullptr && device->isReadable() && FlicImageHandler::canRead(device)) {
        return CanRead;
    }
    return {};
}

QImageIOHandler* FlicImagePlugin::create(QIODevice* device, const QByteArray& format) const {
    auto* handler = new FlicImageHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("flc") : format);
    return handler;
}

FlicImageHandler::~FlicImageHandler() {
    if (reader_ != nullptr) flic_close(reader_);
}

bool FlicImageHandler::canRead(QIODevice* device) {
    return !HeaderFormat(device).isEmpty();
}

QByteArray FlicImageHandler::HeaderFormat(QIODevice* device) {
    if (device == nullptr) return {};
    const QByteArray head = device->peek(kTypeOffset + 2);
    if (head.size() < kTypeOffset + 2) return {};
    const quint16 type = qFromLittleEndian<quint16>(head.constData() + kTypeOffset);
    if (type == kTypeFli) return "fli";
    if (type == kTypeFlc) return "flc";
    return {};
}

// The one place the plugin opens a file's bytes, leniently as viewers read what collections
// hold: a chunk of an unknown type is passed over and a file cut short gives the pages before
// the cut; a file whose header libflic refuses gives no pages.
bool FlicImageHandler::Open() const {
    if (tried_) return reader_ != nullptr;
    tried_ = true;
    if (device() == nullptr) return false;
    bytes_ = device()->readAll();
    const flic_open_options options = {sizeof(flic_open_options), FLIC_OPEN_LENIENT};
    flic_result r = flic_open_memory_ex(bytes_.constData(), static_cast<size_t>(bytes_.size()),
                                        &options, &reader_);
    if (r == FLIC_OK) r = flic_get_info(reader_, &info_);
    if (r == FLIC_OK && info_.pages == 0) r = FLIC_ERROR_BAD_FORMAT;
    if (r != FLIC_OK) {
        qWarning("FLIC: %s", flic_result_message(r));
        if (reader_ != nullptr) flic_close(reader_);
        reader_ = nullptr;
        return false;
    }
    return true;
}

bool FlicImageHandler::canRead() const {
    if (!tried_) {
        const QByteArray format = HeaderFormat(device());
        if (format.isEmpty()) return false;
        setFormat(format);
        return true;
    }
    return reader_ != nullptr && next_ < static_cast<int>(info_.pages);
}

bool FlicImageHandler::read(QImage* image) {
    if (!Open() || next_ >= static_cast<int>(info_.pages)) return false;
    // Within QImageReader's allocation limit, as Qt's own handlers allocate.
    QImage page;
    if (!allocateImage(QSize(static_cast<int>(info_.width), static_cast<int>(info_.height)),
                       QImage::Format_Indexed8, &page)) {
        return false;
    }
    uchar palette[FLIC_PALETTE_BYTES];
    const flic_result r = flic_read_page(reader_, static_cast<uint32_t>(next_), page.bits(),
                                         static_cast<size_t>(page.bytesPerLine()),
                                         static_cast<size_t>(page.sizeInBytes()), palette);
    if (r != FLIC_OK) {
        qWarning("FLIC: page %d: %s", next_ + 1, flic_result_message(r));
        return false;
    }
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) {
        colours[i] = qRgb(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
    }
    page.setColorTable(colours);
    *image = page;
    current_ = next_++;
    return true;
}

QVariant FlicImageHandler::option(ImageOption option) const {
    if (!supportsOption(option) || !Open()) return {};
    switch (option) {
        case Size:
            return QSize(static_cast<int>(info_.width), static_cast<int>(info_.height));
        case ImageFormat:
            return QImage::Format_Indexed8;
        case Animation:
            return info_.pages > 1;
        default:
            return {};
    }
}

bool FlicImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat || option == Animation;
}

int FlicImageHandler::imageCount() const {
    return Open() ? static_cast<int>(info_.pages) : 0;
}

int FlicImageHandler::currentImageNumber() const {
    return current_;
}

bool FlicImageHandler::jumpToImage(int imageNumber) {
    if (!Open() || imageNumber < 0 || imageNumber >= static_cast<int>(info_.pages)) return false;
    current_ = next_ = imageNumber;
    return true;
}

bool FlicImageHandler::jumpToNextImage() {
    return jumpToImage(current_ + 1);
}

// The time the page read last shows (before any read, page 1's).
int FlicImageHandler::nextImageDelay() const {
    uint64_t start = 0;
    uint64_t end = 0;
    const auto page = static_cast<uint32_t>(current_);
    if (!Open() || flic_page_start_ms(reader_, page, &start) != FLIC_OK ||
        flic_page_start_ms(reader_, page + 1, &end) != FLIC_OK) {
        return 0;
    }
    return static_cast<int>(qMin<uint64_t>(end - start, INT_MAX));
}

// A file of pages plays as a loop for ever.
int FlicImageHandler::loopCount() const {
    return Open() && info_.pages > 1 ? -1 : 0;
}

// The file is made in memory and written to the device at once, so a device that cannot seek
// takes it too, and a refused picture writes nothing.
bool FlicImageHandler::write(const QImage& image) {
    if (image.isNull() || device() == nullptr || !device()->isWritable()) return false;
    const QImage picture = IndexedPicture(image);
    if (picture.isNull()) return false;
    const bool fli = format().toLower() == "fli";
    flic_write_options options{};
    options.type = fli ? FLIC_FORMAT_FLI : FLIC_FORMAT_FLC;
    options.width = static_cast<uint32_t>(picture.width());
    options.height = static_cast<uint32_t>(picture.height());
    options.speed = fli ? kNewFileDelayMs * kFliTicksPerSecond / 1000 : kNewFileDelayMs;
    uchar palette[FLIC_PALETTE_BYTES] = {};
    const QList<QRgb> colours = picture.colorTable();
    for (qsizetype i = 0; i < colours.size() && i < 256; ++i) {
        palette[3 * i] = static_cast<uchar>(qRed(colours[i]));
        palette[3 * i + 1] = static_cast<uchar>(qGreen(colours[i]));
        palette[3 * i + 2] = static_cast<uchar>(qBlue(colours[i]));
    }
    QByteArray file;
    flic_writer* writer = nullptr;
    flic_result r = flic_writer_open_callback(StoreBytes, &file, &options, &writer);
    if (r == FLIC_OK) {
        r = flic_writer_add_page(writer, picture.constBits(),
                                 static_cast<size_t>(picture.bytesPerLine()),
                                 static_cast<size_t>(picture.sizeInBytes()), palette);
    }
    if (r == FLIC_OK) r = flic_writer_finish(writer);
    if (writer != nullptr) flic_writer_close(writer);
    if (r != FLIC_OK) {
        qWarning("FLIC: %s", flic_result_message(r));
        return false;
    }
    return device()->write(file) == file.size();
}
