// Decodes the pages of an arbitrary file as a deep-colour file, in file order and then in an
// order the input chooses, and checks that every page shows the same picture however the
// replay got there (forward steps, a restart from the last record that paints the whole
// picture, a fresh decoder), that nothing it holds outlives it, and, under the sanitizers, that
// no decoder reads or writes outside its payload and canvas. The header is made deep by the
// input's options, so that the pictures of the 8-bit samples go through the deep decoders too.
#include "container/deep_colour.h"
#include "container/file_io.h"
#include "container/owners.h"
#include "decode/deep_frames.h"
#include "fuzz/fuzz_host.h"

namespace {

using flicfuzz::Expect;

// Options at the end of the input: the kind of deep file the header is made (0 keeps it as it
// is), the number of loads in the chosen order (up to 15) and their seed.
constexpr size_t kOptionBytes = 3;

struct DeepKind {
    uint16_t type;
    uint16_t depth;
};
constexpr DeepKind kKinds[] = {
    {FLIC_TYPE_FLC, 15}, {FLIC_TYPE_FLC, 16}, {FLIC_TYPE_FLC, 24},
    {FLIC_TYPE_DTA, 15}, {FLIC_TYPE_DTA, 16}, {FLIC_TYPE_DTA, 24},
};

// A page as a hash of its bytes, so that large pictures are compared without keeping them.
uint64_t PageHash(const DeepCanvas& canvas) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t y = 0; y < canvas.height(); ++y) {
        const uint8_t* row = canvas.Row(y);
        for (uint32_t k = 0; k < canvas.rowBytes(); ++k) h = (h ^ row[k]) * 1099511628211ull;
    }
    return h;
}

// A decoder over the memory file, or none when the header is not deep.
class DeepReader {
  public:
    DeepReader()
        : file_(KernelOpen(flicfuzz::kFileName, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ)) {
        FlicHeader header{};
        ok_ = file_.ok() && ReadFileHeader(file_.get(), &header) == RESULT_SUCCESS &&
              decoder_.Begin(header, file_.get()) == RESULT_SUCCESS;
        pages_ = ok_ ? header.frames : 0;
    }
    bool ok() const { return ok_; }
    uint32_t pages() const { return pages_; }
    bool Load(uint32_t page, uint64_t* hash) {
        if (decoder_.DecodeToPage(page) != RESULT_SUCCESS) return false;
        *hash = PageHash(decoder_.canvas());
        return true;
    }

  private:
    OpenFile file_;
    DeepDecoder decoder_;
    bool ok_ = false;
    uint32_t pages_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > flicfuzz::kMaxInputBytes) return 0;
    flicfuzz::UseMemoryFiles();
    const flicfuzz::Input input(data, size, kOptionBytes);
    const flicfuzz::LiveCheck live;
    flicfuzz::Bytes file = input.file();
    const uint32_t kind = input.Option(0) % (std::size(kKinds) + 1);
    if (kind != 0 && file.size() >= kFlicHeaderSize) {
        const DeepKind& k = kKinds[kind - 1];
        std::memcpy(&file[4], &k.type, 2);
        std::memcpy(&file[12], &k.depth, 2);
    }
    flicfuzz::PutFile(file);

    std::vector<uint64_t> inOrder;
    {
        DeepReader reader;
        if (!reader.ok()) return 0;
        const uint32_t pages = std::min<uint32_t>(reader.pages(), flicfuzz::kMaxPages);
        for (uint32_t page = 1; page <= pages; ++page) {
            uint64_t hash = 0;
            if (!reader.Load(page, &hash)) break;
            inOrder.push_back(hash);
        }
    }
    const auto known = static_cast<uint32_t>(inOrder.size());
    if (known == 0) return 0;
    DeepReader reader;
    Expect(reader.ok(), "a file that decoded no longer opens");
    const uint32_t loads = input.Option(1) % 16;
    uint32_t state = input.Option(2) * 2654435761u + 1;
    for (uint32_t k = 0; k < loads; ++k) {
        state = state * 1664525u + 1013904223u;
        const uint32_t page = (state >> 8) % known + 1;
        uint64_t hash = 0;
        Expect(reader.Load(page, &hash), "a page that decoded in order fails in another order");
        Expect(hash == inOrder[page - 1], "a page decodes to another picture in another order");
    }
    DeepReader fresh;
    const uint32_t page = state % known + 1;
    uint64_t hash = 0;
    Expect(fresh.Load(page, &hash) && hash == inOrder[page - 1],
           "a page decoded by a fresh decoder differs from the page decoded in order");
    return 0;
}
