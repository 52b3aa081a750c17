/*
 * Sets up what a decoder needs to run alone: the payload in a temporary file and a canvas with
 * known pixels. The constructor does all of it and sets the ready flag last, so tests check that
 * flag before decoding. Afterwards the file position and the canvas read back show what the
 * decoder consumed and drew.
 */
#include "tests/decode/decoder_fixture.h"

namespace flictest {

namespace {

int32_t OpenPayload(const TempDir& dir, const Bytes& payload) {
    const std::string path = dir.path("payload.bin");
    WriteFileBytes(path, payload);
    return KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
}

}  // namespace

// `file_` is opened inside `dir_`, so `dir_` must stay declared before it; the file is then also
// closed before the directory goes.
DecoderFixture::DecoderFixture(uint16_t width, uint16_t height, const Bytes& payload,
                               const Bytes& picture)
    : file_(OpenPayload(dir_, payload)) {
    header_.type = FLIC_TYPE_FLC;
    header_.frames = 1;
    header_.width = width;
    header_.height = height;
    header_.depth = 8;
    if (!file_.ok()) return;
    if (state_.SetUpCanvas(width, height) != RESULT_SUCCESS) return;
    if (!picture.empty()) {
        for (uint32_t y = 0; y < height; ++y) {
            // A short row counts as a failed set-up and leaves `ready_` false.
            if (KernelPutRow(canvas(), picture.data() + y * width, static_cast<int32_t>(y),
                             width) != width) {
                return;
            }
        }
    }
    ready_ = true;
}

int32_t DecoderFixture::Position() const {
    // Seeking by 0 from the current position moves nothing and returns the offset.
    return KernelSeek(file_.get(), 0, KERNEL_SEEK_CURRENT);
}

Bytes DecoderFixture::Picture() {
    Bytes all(static_cast<size_t>(header_.width) * header_.height, 0);
    for (uint32_t y = 0; y < header_.height; ++y) {
        KernelGetRow(canvas(), all.data() + y * header_.width, static_cast<int32_t>(y),
                     header_.width);
    }
    return all;
}

Bytes CountingPicture(uint16_t width, uint16_t height, uint8_t base) {
    Bytes picture(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(base + i);
    return picture;
}

Bytes Initial() {
    return CountingPicture(kDeltaWidth, kDeltaHeight, 0x10);
}

Bytes InitialWith(std::initializer_list<Pixel> changes) {
    Bytes picture = Initial();
    for (const Pixel& p : changes) picture[p.row * kDeltaWidth + p.column] = p.value;
    return picture;
}

}  // namespace flictest
