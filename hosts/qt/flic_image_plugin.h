// The Qt image plugin: QImageReader reads any page of a FLIC file as an 8-bit picture with the
// page's own colours, QMovie plays the file, and QImageWriter writes a picture as a one-page
// file, through libflic.
#pragma once

#include <flic/flic.h>

#include <QByteArray>
#include <QImageIOHandler>
#include <QImageIOPlugin>

class FlicImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "flic.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device,
                            const QByteArray& format = QByteArray()) const override;
};

// Reads the device once, at the first question that needs the file, and answers every later one
// from libflic's reader of those bytes. read() gives the next page and moves on, as an
// animation's reader does; jumpToImage() makes any page the next.
class FlicImageHandler : public QImageIOHandler {
  public:
    FlicImageHandler() = default;
    ~FlicImageHandler() override;
    FlicImageHandler(const FlicImageHandler&) = delete;
    FlicImageHandler& operator=(const FlicImageHandler&) = delete;

    // A FLIC header at the device's position, by its type word; the device does not move.
    static bool canRead(QIODevice* device);

    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;
    int imageCount() const override;
    int currentImageNumber() const override;
    bool jumpToImage(int imageNumber) override;
    bool jumpToNextImage() override;
    int nextImageDelay() const override;
    int loopCount() const override;

    // Writes `image` as a one-page animation: FLC, or FLI for the format name "fli".
    bool write(const QImage& image) override;

  private:
    // "fli" or "flc" by the header's type word at the device's position, else empty.
    static QByteArray HeaderFormat(QIODevice* device);
    bool Open() const;

    // What the file holds is learnt once, from const questions as well.
    mutable QByteArray bytes_;  // the file, which the reader reads in place
    mutable flic_reader* reader_ = nullptr;
    mutable flic_info info_{};
    mutable bool tried_ = false;
    int current_ = 0;  // the page read last or jumped to
    int next_ = 0;     // the page read() gives
};
