/*
 * Collects what can be told about one animation file into a FileFacts, then renders that as
 * aligned text or as a JSON object. GatherFacts works on a PageReader that is already open: it
 * takes the basic figures from the reader, walks the records through the reader's file handle to
 * count chunks and sound, decodes page 1 for the delay and asks the module for a stamp. What
 * cannot be read leaves its own fields empty or unknown and the rest is still filled in. Both
 * renderers only read the struct and share the rate and duration helpers, so their figures agree.
 */
#include "tools/commands/info_summary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "container/file_io.h"
#include "container/layouts.h"
#include "container/owners.h"
#include "container/sound_records.h"
#include "tools/base/file_reasons.h"
#include "tools/base/shown_names.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/deep_page_reader.h"
#include "tools/hosting/delays.h"
#include "tools/hosting/record_walk.h"

namespace {

// Returns the text with its quotes. Bytes from 0x20 up, other than the quote and the backslash,
// are copied as they are, so the result is valid JSON only if the text is UTF-8.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned on purpose: as a signed char, a byte above 0x7F would be negative and fall under
    // the test for control characters.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// An FLI file's figures come from its stored seventieths, not from the milliseconds rounded
// down from them.
double FramesPerSecond(const FileFacts& f) {
    // 5 ticks give 70 / 5 = 14 frames a second. Without ticks the milliseconds decide, and a delay
    // of 0 gives a rate of 0 instead of a division by zero.
    if (f.fliTicks != 0) return static_cast<double>(kFliTicksPerSecond) / f.fliTicks;
    return f.delayMs == 0 ? 0.0 : 1000.0 / f.delayMs;
}

double DurationSeconds(const FileFacts& f) {
    // Computed in floating point from the ticks: 100 pages of 5 ticks last 500 / 70 = 7.143 s.
    if (f.fliTicks != 0) return f.pages * static_cast<double>(f.fliTicks) / kFliTicksPerSecond;
    return f.pages * static_cast<double>(f.delayMs) / 1000;
}

// `format` must hold exactly one conversion for a double. Text beyond 63 characters would be cut
// off.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// The chunks of every frame record, as far as the records can be read (sound records stepped
// over).
std::vector<std::pair<std::string, uint32_t>> ChunkKinds(int32_t file) {
    // A vector and not a map, so that the kinds are listed in the order in which they first occur
    // in the file.
    std::vector<std::pair<std::string, uint32_t>> kinds;
    FlicHeader header{};
    if (KernelSeek(file, 0, KERNEL_SEEK_SET) != 0 ||
        KernelRead(file, &header, kFlicHeaderSize) != static_cast<int32_t>(kFlicHeaderSize)) {
        return kinds;
    }
    RecordReader reader;
    if (reader.Begin(file) != RESULT_SUCCESS) return kinds;
    // The result of the walk is not looked at: what was counted before a record that cannot be
    // read is still returned.
    WalkPagesAndSound(reader, header, [&](const WalkedRecord& walked) {
        if (walked.header.type == FRAME_TYPE) {
            for (const ChunkSpan& chunk : WalkedChunks(reader, walked)) {
                const std::string name = ChunkTypeName(chunk.header.type);
                // Counted by name, so chunk types that share a name share one entry, and no name
                // occurs twice in the list.
                auto it = std::find_if(kinds.begin(), kinds.end(),
                                       [&](const auto& k) { return k.first == name; });
                if (it == kinds.end()) {
                    kinds.emplace_back(name, 1);
                } else {
                    ++it->second;
                }
            }
        }
        return walked.ok();
    });
    return kinds;
}

// All or nothing, unlike ChunkKinds: if the header or any part of the walk fails, the partial
// counts are dropped for an empty summary, and zero records make both renderers leave the sound
// out.
SoundSummary SoundOf(int32_t file) {
    SoundSummary summary;
    FlicHeader header{};
    RecordReader reader;
    if (ReadFileHeader(file, &header) != RESULT_SUCCESS || reader.Begin(file) != RESULT_SUCCESS ||
        WalkSound(reader, header, nullptr, &summary) != RESULT_SUCCESS) {
        return SoundSummary{};
    }
    return summary;
}

}  // namespace

// `reader` must be open already. `problem` is left empty unless page 1 fails to load, and even
// then the facts returned are usable, with delayKnown unset.
FileFacts GatherFacts(const FilterModule& module, PageReader* reader, const std::string& path,
                      std::string* problem) {
    FileFacts facts;
    const FileInfoRecord& info = reader->info();
    facts.path = ShownName(path);
    // Asked before the format code, so that a deep-colour file gets its own wording whatever that
    // code says.
    if (const DeepPageReader* deep = reader->deep()) {
        // The header's depth may differ from the pixels' (an FLC of depth 16 holds 5-5-5).
        const bool extended = deep->header().type == FLIC_TYPE_DTA;
        facts.format = "FLC";
        facts.formatWords =
            std::string(extended ? "extended FLC animation (type 0xAF44, " : "FLC animation (") +
            "deep colour, " + std::to_string(info.bitsPerPixel) + " bits per pixel in " +
            deep->LayoutWords() + ", delays in milliseconds)";
    } else if (info.format == FORMAT_FLC) {
        facts.format = "FLC";
        facts.formatWords = "FLC animation (8 bits per pixel, delays in milliseconds)";
    } else if (info.format == FORMAT_FLI) {
        facts.format = "FLI";
        facts.formatWords = "FLI animation (at most 320 x 200, delays in 1/70 s)";
    } else {
        facts.format = "unknown";
        facts.formatWords = "unknown format " + std::to_string(info.format);
    }
    facts.width = info.width;
    facts.height = info.height;
    facts.depth = info.bitsPerPixel;
    facts.pages = info.totalPages;
    // One byte longer than the field and zeroed, so the copy is terminated even if the field is
    // filled to its end.
    char compression[kCompressionTextSize + 1] = {};
    std::memcpy(compression, info.compression, kCompressionTextSize);
    facts.compression = compression;
    FlicHeader header{};
    if (info.format == FORMAT_FLI && ReadFlicHeader(path, &header)) facts.fliTicks = header.speed;
    facts.chunkKinds = ChunkKinds(reader->file());
    const SoundSummary sound = SoundOf(reader->file());
    facts.soundRecords = sound.records;
    facts.soundSamples = sound.samples;
    std::error_code ec;
    // With `ec` a failure does not throw; the size is then given as 0.
    const auto size = std::filesystem::file_size(path, ec);
    facts.fileSize = ec ? 0 : size;

    problem->clear();
    // The delay comes with a loaded picture, so the first page has to be decoded to learn it. A
    // file without pages skips this: its delay is unknown, but no problem is reported.
    if (facts.pages > 0) {
        LoadedPicture first;
        const Result r = reader->Load(1, &first);
        if (r == RESULT_SUCCESS) {
            facts.delayKnown = true;
            facts.delayMs = first.delay;
        } else if (!reader->problem().empty()) {
            *problem = "page 1: " + reader->problem();
        } else {
            *problem = std::string("page 1 does not decode: ") + ResultText(r) + " (code " +
                       std::to_string(r) + ")";
        }
    }
    // The picture is thrown away; only the result counts. Any failure reads as "no stamp", not
    // just its absence.
    ScratchBitmap stamp;
    StampRequest request{};
    request.fileName = path.c_str();
    request.bitmap = stamp.get();
    facts.stamp = module.getStamp(&request) == RESULT_SUCCESS;
    return facts;
}

void PrintFacts(const FileFacts& f) {
    std::printf("format       %s\n", f.formatWords.c_str());
    std::printf("size         %d x %d\n", f.width, f.height);
    std::printf("depth        %d bits per pixel\n", f.depth);
    std::printf("pages        %d\n", f.pages);
    if (f.delayKnown) {
        // Neither milliseconds nor ticks: there is no rate to give, and the duration line is left
        // out as well.
        if (f.delayMs == 0 && f.fliTicks == 0) {
            std::printf("delay        0 ms (the player chooses)\n");
        } else if (f.fliTicks != 0) {
            // The milliseconds are worked out from the ticks and keep their fraction: 5 ticks
            // print as 71.429 ms.
            std::printf("delay        %u/70 s, %.3f ms (%.2f frames a second)\n", f.fliTicks,
                        1000.0 * f.fliTicks / kFliTicksPerSecond, FramesPerSecond(f));
            std::printf("duration     %.3f s\n", DurationSeconds(f));
        } else {
            std::printf("delay        %u ms (%.2f frames a second)\n", f.delayMs,
                        FramesPerSecond(f));
            std::printf("duration     %.3f s\n", DurationSeconds(f));
        }
    } else {
        std::printf("delay        unknown\n");
    }
    std::printf("file size    %llu bytes\n", static_cast<unsigned long long>(f.fileSize));
    std::printf("stamp        %s\n", f.stamp ? "yes" : "no");
    std::string kinds;
    for (const auto& [name, count] : f.chunkKinds) {
        kinds += (kinds.empty() ? "" : ", ") + name + " x" + std::to_string(count);
    }
    std::printf("chunks       %s\n", kinds.empty() ? "(none)" : kinds.c_str());
    if (f.soundRecords != 0) {
        std::printf(
            "sound        %llu samples in %u records (%.3f s at %u Hz, 8 bits, mono; "
            "'flic audio' writes them as WAV)\n",
            static_cast<unsigned long long>(f.soundSamples), f.soundRecords,
            static_cast<double>(f.soundSamples) / kSoundSampleRate, kSoundSampleRate);
    }
}

// Every key but "sound" is present for every file, with null for what is not known. The text ends
// without a newline.
std::string FactsJson(const FileFacts& f) {
    std::string out = "{\n";
    out += "  \"file\": " + JsonString(f.path) + ",\n";
    out += "  \"format\": " + JsonString(f.format) + ",\n";
    out += "  \"width\": " + std::to_string(f.width) +
           ",\n  \"height\": " + std::to_string(f.height) +
           ",\n  \"depth\": " + std::to_string(f.depth) + ",\n";
    out += "  \"pages\": " + std::to_string(f.pages) + ",\n";
    if (f.delayKnown) {
        out += "  \"delay_ms\": " + std::to_string(f.delayMs) + ",\n";
        out += "  \"fps\": " + Format("%.4g", FramesPerSecond(f)) + ",\n";
        out += "  \"duration_s\": " + Format("%.3f", DurationSeconds(f)) + ",\n";
    } else {
        out += "  \"delay_ms\": null,\n  \"fps\": null,\n  \"duration_s\": null,\n";
    }
    // Goes by the format and not by the value, so an FLI file that stores 0 shows 0, while other
    // files show null.
    out += "  \"delay_70ths\": " +
           (f.format == "FLI" ? std::to_string(f.fliTicks) : std::string("null")) + ",\n";
    out += "  \"file_size\": " + std::to_string(f.fileSize) + ",\n";
    out += std::string("  \"stamp\": ") + (f.stamp ? "true" : "false") + ",\n";
    out += "  \"chunks\": {";
    // The names serve as keys, which works because ChunkKinds lists each one once.
    for (size_t i = 0; i < f.chunkKinds.size(); ++i) {
        out += (i ? ", " : "") + JsonString(f.chunkKinds[i].first) + ": " +
               std::to_string(f.chunkKinds[i].second);
    }
    out += "},\n";
    if (f.soundRecords != 0) {
        out += "  \"sound\": {\"records\": " + std::to_string(f.soundRecords) +
               ", \"samples\": " + std::to_string(f.soundSamples) +
               ", \"sample_rate\": " + std::to_string(kSoundSampleRate) + "},\n";
    }
    // Stays last because it is written unconditionally: the optional sound entry before it can
    // then always end in a comma.
    out += "  \"compression\": " + JsonString(f.compression) + "\n";
    return out + "}";
}
