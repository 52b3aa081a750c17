/*
 * Turns plain values into FLIC bytes, and kernel state into values a test can compare. Fixtures
 * grow from the inside out: payloads become chunks, chunks frames and frames a file, and each
 * layer works out its size from the finished bytes it is given, so an inner part has to be
 * complete before it is wrapped. The expected values come from two text tables, each parsed on
 * first use and shared for the rest of the run.
 */
#include "tests/support/test_support.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "container/bytes.h"

namespace flictest {

// Keeps the low eight bits only, and the wider writers rely on that: u16(0x1234) pushes 34 and
// then 12 without masking, and u32 goes through u16 in the same way, low half first.
ByteBuilder& ByteBuilder::u8(uint32_t v) {
    data_.push_back(static_cast<uint8_t>(v));
    return *this;
}
ByteBuilder& ByteBuilder::u16(uint32_t v) {
    u8(v);
    return u8(v >> 8);
}
ByteBuilder& ByteBuilder::u32(uint32_t v) {
    u16(v);
    return u16(v >> 16);
}
ByteBuilder& ByteBuilder::bytes(const Bytes& b) {
    data_.insert(data_.end(), b.begin(), b.end());
    return *this;
}
ByteBuilder& ByteBuilder::fill(size_t count, uint8_t value) {
    data_.insert(data_.end(), count, value);
    return *this;
}
// Calling at() on the last byte to be written checks the whole range before anything is stored: in
// a buffer of 10 bytes, at = 8 passes and at = 9 throws std::out_of_range.
void ByteBuilder::patchU16(size_t at, uint32_t v) {
    StoreU16(&data_.at(at + 1) - 1, static_cast<uint16_t>(v));
}
void ByteBuilder::patchU32(size_t at, uint32_t v) {
    StoreU32(&data_.at(at + 3) - 3, v);
}

// The fields add up to 128 bytes: 20 up to the end of speed, 60 zeros, oframe1 at 80 and oframe2
// at 84, then 40 zeros. A size of 0 is written as it stands.
Bytes FlicHeaderBytes(const HeaderFields& fields) {
    ByteBuilder b;
    b.u32(fields.size).u16(fields.type).u16(fields.frames).u16(fields.width).u16(fields.height);
    b.u16(fields.depth)
        .u16(3)
        .u32(fields.speed)
        .fill(60, 0)
        .u32(fields.oframe1)
        .u32(fields.oframe2);
    b.fill(40, 0);
    return b.data();
}

// An odd payload gets no padding byte, so the size is exactly what is stored.
Bytes Chunk(uint16_t type, const Bytes& payload) {
    ByteBuilder b;
    b.u32(static_cast<uint32_t>(payload.size() + kChunkHeaderSize)).u16(type).bytes(payload);
    return b.data();
}

Bytes Frame(const std::vector<Bytes>& chunks, uint16_t type) {
    size_t size = kFrameHeaderSize;
    for (const Bytes& c : chunks) size += c.size();
    ByteBuilder b;
    b.u32(static_cast<uint32_t>(size)).u16(type).u16(static_cast<uint32_t>(chunks.size()));
    b.fill(8, 0);
    for (const Bytes& c : chunks) b.bytes(c);
    return b.data();
}

// The payload opens with a packet count of 1, a skip of 0 and an entry count of 0, which stands
// for 256 because a byte cannot hold that number.
Bytes FullPaletteChunk(const Bytes& rgb) {
    ByteBuilder b;
    b.u16(1).u8(0).u8(0).bytes(rgb);
    return Chunk(CHUNK_COLOR_256, b.data());
}

Bytes CopyChunk(const Bytes& pixels) {
    return Chunk(CHUNK_FLI_COPY, pixels);
}

// A size other than 0 is kept even when it disagrees with the records, so a test can state a false
// length.
Bytes FlicFile(HeaderFields fields, const std::vector<Bytes>& records) {
    size_t total = kFlicHeaderSize;
    for (const Bytes& r : records) total += r.size();
    if (fields.size == 0) fields.size = static_cast<uint32_t>(total);
    ByteBuilder b;
    b.bytes(FlicHeaderBytes(fields));
    for (const Bytes& r : records) b.bytes(r);
    return b.data();
}

TempDir::TempDir() {
    // A fresh name that nobody else holds: creating the directory fails when it exists, so a
    // race with another test program only costs another draw. Only the owner may enter it.
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof(name), "flictest-%08x", static_cast<unsigned>(seed()));
        const std::filesystem::path candidate = base / name;
        std::error_code ec;
        // With an error code in place of exceptions, a taken name and a real failure both give
        // false and lead to the next draw.
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
            // Forward slashes on every platform, to match the one path() puts before a name.
            dir_ = candidate.generic_string();
            return;
        }
    }
    std::abort();
}
// This overload reports errors through ec instead of throwing, so a file that cannot be removed
// stays behind and does not end the program from a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SamplePath(const std::string& name) {
    return std::string(FLIC_SAMPLES_DIR) + "/" + name;
}

const std::vector<DelayRuleRow>& DelayRuleRows() {
    static const std::vector<DelayRuleRow> table = [] {
        std::vector<DelayRuleRow> rows;
        std::ifstream in(std::string(FLIC_TESTS_DIR) + "/support/delay_rule.tsv");
        std::string line;
        while (std::getline(in, line)) {
            // Blank lines, remarks and the row of column names carry no data.
            if (line.empty() || line[0] == '#' || line.rfind("type", 0) == 0) continue;
            std::istringstream fields(line);
            std::string type, hundredths;
            DelayRuleRow row;
            if (!(fields >> type >> row.speed >> row.microseconds >> row.milliseconds >>
                  hundredths)) {
                continue;
            }
            row.type = type == "FLI" ? FLIC_TYPE_FLI : FLIC_TYPE_FLC;
            std::istringstream list(hundredths);
            // A list such as 7,7,8 becomes three numbers; a part that does not start with a number
            // makes std::stoi throw.
            for (std::string h; std::getline(list, h, ',');)
                row.gifHundredths.push_back(std::stoi(h));
            rows.push_back(row);
        }
        return rows;
    }();
    return table;
}

Bytes WithSpeed(Bytes file, uint32_t speed) {
    constexpr size_t kSpeedOffset = offsetof(FlicHeader, speed);
    // The low byte goes first, so a speed of 70 is stored as 46 00 00 00 in hexadecimal. A file
    // too short to hold the field is not lengthened.
    for (size_t b = 0; b < 4 && kSpeedOffset + b < file.size(); ++b) {
        file[kSpeedOffset + b] = static_cast<uint8_t>(speed >> (8 * b));
    }
    return file;
}

const std::map<std::string, std::vector<ExpectedSamplePage>>& ExpectedSamplePages() {
    static const std::map<std::string, std::vector<ExpectedSamplePage>> table = [] {
        std::map<std::string, std::vector<ExpectedSamplePage>> pages;
        std::ifstream in(SamplePath("expected-pages.tsv"));
        std::string line;
        std::getline(in, line);  // column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string file;
            ExpectedSamplePage p;
            if (!(fields >> file >> p.page >> p.pictureMd5 >> p.paletteMd5) || p.page < 1) continue;
            auto& list = pages[file];
            // Rows may come in any order: when page 3 is first, the list grows to three and the
            // two slots before it keep page 0 and empty sums until their own rows arrive. A
            // repeated page replaces the earlier one.
            if (list.size() < static_cast<size_t>(p.page)) list.resize(static_cast<size_t>(p.page));
            list[static_cast<size_t>(p.page) - 1] = p;
        }
        return pages;
    }();
    return table;
}

Bytes PaletteRgb(uint32_t handle) {
    uint8_t entries[256 * 4] = {};
    const int32_t n = KernelGetPaletteEntries(handle, entries, 256);
    Bytes rgb(768, 0);
    // Entries are stored blue first, so bytes 4, 5 and 6 of entry 1 go to rgb[5], rgb[4] and
    // rgb[3]. Colours the kernel does not return stay black.
    for (int32_t k = 0; k < n && k < 256; ++k) {
        rgb[3 * k] = entries[4 * k + 2];
        rgb[3 * k + 1] = entries[4 * k + 1];
        rgb[3 * k + 2] = entries[4 * k];
    }
    return rgb;
}

KernelLiveCounts LiveCounts() {
    return KernelTestLiveCounts();
}

bool SameCounts(const KernelLiveCounts& a, const KernelLiveCounts& b) {
    return a.blocks == b.blocks && a.bitmaps == b.bitmaps && a.files == b.files;
}

std::string Describe(const KernelLiveCounts& c) {
    std::ostringstream s;
    s << c.blocks << " blocks, " << c.bitmaps << " bitmaps, " << c.files << " files";
    return s.str();
}

// Only open, seek and the services without a case depend on the path: with codes.seek set to
// RESULT_READ_FAILED, a failed seek is expected as a failed read.
Result CodeForFailure(KernelService service, const FailureCodes& codes) {
    switch (service) {
        case KERNEL_SERVICE_OPEN:
            return codes.open;
        case KERNEL_SERVICE_READ:
            return RESULT_READ_FAILED;
        case KERNEL_SERVICE_WRITE:
            return RESULT_WRITE_FAILED;
        case KERNEL_SERVICE_SEEK:
            return codes.seek;
        case KERNEL_SERVICE_ALLOC:
            return RESULT_NO_MEMORY;
        // A short row transfer is a failed read or write, never the count of bytes moved.
        case KERNEL_SERVICE_GET_ROW:
            return RESULT_READ_FAILED;
        case KERNEL_SERVICE_PUT_ROW:
            return RESULT_WRITE_FAILED;
        case KERNEL_SERVICE_ALLOC_BITMAP:
            return RESULT_NO_MEMORY;
        case KERNEL_SERVICE_CREATE_PALETTE:
            return RESULT_BAD_FORMAT;
        default:
            return codes.unnamed;
    }
}

}  // namespace flictest
