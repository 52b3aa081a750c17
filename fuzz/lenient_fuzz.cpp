// Reads an arbitrary file with the lenient reader and checks it against the module's loads: it
// gives no more pages than the header counts, every page it gives decodes, each page the module
// loads in order is the same picture and palette as long as nothing was passed over before it
// (no chunk of an unknown type, no short payload, no sound records), and a page read again in an
// order the input chooses is the page read in order.
#include "container/owners.h"
#include "decode/lenient_reader.h"
#include "fuzz/fuzz_host.h"

namespace {

using flicfuzz::Bytes;
using flicfuzz::Expect;
using flicfuzz::Page;

constexpr size_t kOptionBytes = 2;

// The first page on which anything was passed over (kMaxPages when nothing was).
class FirstPassed : public PassedOverSink {
  public:
    void Passed(const PassedOver& what) override {
        if (what.kind == PassedOverKind::kFileEnds || what.kind == PassedOverKind::kBadRecord ||
            what.kind == PassedOverKind::kChunkDamage) {
            return;  // the pages before it are whole; damage is drawn as the module draws it
        }
        if (what.page < first) first = what.page;
    }
    uint32_t first = flicfuzz::kMaxPages;
};

Page Canvas(LenientReader* reader) {
    Page page;
    BitmapRecord* canvas = &reader->state()->canvas;
    const auto width = static_cast<size_t>(canvas->width);
    page.Begin(width * static_cast<size_t>(canvas->height));
    Bytes row(width);
    for (int32_t y = 0; y < canvas->height; ++y) {
        Expect(KernelGetRow(canvas, row.data(), y, canvas->width) == canvas->width,
               "a canvas row cannot be read");
        page.AddRow(row.data(), width);
    }
    page.palette.assign(reader->state()->palette, reader->state()->palette + 768);
    page.result = 1;
    return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > flicfuzz::kMaxInputBytes) return 0;
    flicfuzz::UseMemoryFiles();
    const flicfuzz::Input input(data, size, kOptionBytes);
    const flicfuzz::LiveCheck live;
    flicfuzz::PutFile(input.file());

    int32_t total = 0;
    const std::vector<Page> strict = flicfuzz::LoadInOrder(&total);

    OpenFile file(KernelOpen(flicfuzz::kFileName, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    Expect(file.ok(), "the memory file cannot be opened");
    FirstPassed passed;
    LenientReader reader;
    if (reader.Open(file.get(), &passed) != RESULT_SUCCESS) {
        // The module refuses the same header.
        Expect(strict.empty(), "the module loads a file the lenient reader cannot open");
        return 0;
    }
    Expect(reader.pages() <= reader.header().frames, "more pages than the header counts");
    if (reader.header().width == 0 || reader.header().height == 0) return 0;
    const uint32_t pages = reader.pages() < static_cast<uint32_t>(flicfuzz::kMaxPages)
                               ? reader.pages()
                               : flicfuzz::kMaxPages;
    std::vector<Page> inOrder;
    for (uint32_t page = 0; page < pages; ++page) {
        Expect(reader.Decode(page) == RESULT_SUCCESS, "a page the lenient reader gives fails");
        inOrder.push_back(Canvas(&reader));
    }
    const uint32_t same = reader.steppedOverSound() ? 0 : passed.first;
    for (size_t k = 0; k < strict.size() && k < inOrder.size() && k < same; ++k) {
        Expect(strict[k] == inOrder[k], "a page differs from the module's");
    }
    uint32_t state = input.Option(1) * 2654435761u + 1;
    for (uint32_t k = 0; pages > 0 && k < input.Option(0) % 16u; ++k) {
        state = state * 1664525u + 1013904223u;
        const uint32_t page = (state >> 8) % pages;
        Expect(reader.Decode(page) == RESULT_SUCCESS, "a page read again fails");
        Expect(Canvas(&reader) == inOrder[page], "a page read again differs");
    }
    return 0;
}
