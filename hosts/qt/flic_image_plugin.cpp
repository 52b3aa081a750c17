#include "hosts/qt/flic_image_plugin.h"

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QVariant>
#include <QtEndian>

namespace {

// The header's type word at offset 4.
constexpr qint64 kTypeOffset = 4;
constexpr quint16 kTypeFli = FLIC_FORMAT_FLI;
constexpr quint16 kTypeFlc = FLIC_FORMAT_FLC;

bool IsFlicFormatName(const QByteArray& format) {
    const QByteArray name = format.toLower();
    return name == "flc" || name == "fli" || name == "flx";
}

}  // namespace

QImageIOPlugin::Capabilities FlicImagePlugin::capabilities(QIODevice* device,
                                                           const QByteArray& format) const {
    if (IsFlicFormatName(format)) return CanRead;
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
    if (device == nullptr) return false;
    const QByteArray head = device->peek(kTypeOffset + 2);
    if (head.size() < kTypeOffset + 2) return false;
    const quint16 type = qFromLittleEndian<quint16>(head.constData() + kTypeOffset);
    return type == kTypeFli || type == kTypeFlc;
}

// The one place the plugin opens a file's bytes, strictly: a file libflic refuses gives no
// pages.
bool FlicImageHandler::Open() const {
    if (tried_) return reader_ != nullptr;
    tried_ = true;
    if (device() == nullptr) return false;
    bytes_ = device()->readAll();
    flic_result r =
        flic_open_memory(bytes_.constData(), static_cast<size_t>(bytes_.size()), &reader_);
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
        if (!canRead(device())) return false;
        setFormat("flc");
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
    uint32_t ms = 0;
    if (!Open() || flic_page_delay_ms(reader_, static_cast<uint32_t>(current_), &ms) != FLIC_OK) {
        return 0;
    }
    return static_cast<int>(qMin<uint32_t>(ms, INT_MAX));
}

// A file of pages plays as a loop for ever.
int FlicImageHandler::loopCount() const {
    return Open() && info_.pages > 1 ? -1 : 0;
}
