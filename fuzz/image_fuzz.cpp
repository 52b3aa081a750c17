// The flic tool's image readers on arbitrary bytes, through the functions its writing commands
// call: a GIF (by its signature) frame by frame as create composites it and its delays as
// create plans them; anything else as a PNG, read whole and as the page the edits take. Every
// picture must be within the image budget and hold the bytes its size says; a frame that repeats
// the one before gives no picture.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "tools/images/gif_read.h"
#include "tools/images/image.h"
#include "tools/images/image_limits.h"
#include "tools/images/png_io.h"

namespace {

using flicfuzz::Expect;

// Frames composited for a check: enough for disposals on disposals.
constexpr int kMaxFrames = 32;

// The input as a file the readers open by name, with no file on a disk.
class MemoryFile {
  public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("image", 0)) {
        if (fd_ < 0) return;
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
                return;
            }
            done += static_cast<size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

  private:
    int fd_;
    std::string path_;
};

void ExpectPage(const IndexedImage& image, uint32_t width, uint32_t height) {
    Expect(image.width == width && image.height == height, "a page of another size");
    Expect(uint64_t{width} * height <= kMaxImagePixels, "a page beyond the image budget");
    const size_t pixels = size_t{width} * height;
    if (image.rgba.empty()) {
        Expect(image.pixels.size() == pixels, "a page's indices do not fill it");
        Expect(image.paletteRgb.size() == 768, "a page's palette is not 256 colours");
        Expect(image.colours >= 0 && image.colours <= 256, "a page of more than 256 colours");
    } else {
        Expect(image.rgba.size() == 4 * pixels, "a deferred page's pixels do not fill it");
    }
    Expect(image.clear.empty() || image.clear.size() == pixels,
           "a page's transparent pixels do not match it");
}

void ReadGif(const std::string& path) {
    std::string error;
    GifReader reader;
    if (!reader.Open(path, &error)) return;
    Expect(uint64_t{reader.width()} * reader.height() <= kMaxImagePixels,
           "a GIF screen beyond the image budget is opened");
    int frames = 0;
    GifFrame frame;
    while (frames < kMaxFrames && reader.Next(&frame, &error)) {
        if (frame.repeat) {
            Expect(frames > 0, "the first frame repeats nothing");
            Expect(frame.image.pixels.empty() && frame.image.rgba.empty(),
                   "a repeated frame carries a picture");
        } else {
            ExpectPage(frame.image, reader.width(), reader.height());
        }
        ++frames;
    }
    std::vector<uint16_t> delays;
    if (ReadGifDelays(path, &delays, &error) && error.empty() && !reader.cutShort()) {
        Expect(delays.size() >= static_cast<size_t>(frames), "fewer delays than frames are read");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > flicfuzz::kMaxInputBytes) return 0;
    const MemoryFile file(data, size);
    if (!file.ok()) return 0;
    std::string error, note;
    if (IsGifFile(file.path())) {
        ReadGif(file.path());
        return 0;
    }
    PngPicture png;
    if (ReadPng(file.path(), &png, &error)) {
        Expect(uint64_t{png.width} * png.height <= kMaxImagePixels,
               "a PNG beyond the image budget is read");
        const size_t pixels = size_t{png.width} * png.height;
        Expect(png.pixels.size() == (png.palettised ? pixels : 4 * pixels),
               "a PNG's pixels do not fill it");
        Expect(!png.palettised || png.paletteRgb.size() == 768,
               "a palettised PNG's palette is not 256 colours");
        // What append, insert and replace take of it: a page.
        IndexedImage page;
        if (LoadIndexedImage(file.path(), &page, &note, &error)) {
            ExpectPage(page, png.width, png.height);
        }
    }
    return 0;
}
