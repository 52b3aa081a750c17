/*
 * Collects what is known about one FLIC file into a FileFacts and prints it, as aligned text for
 * people or as one JSON object for programs. GatherFacts takes the values the reader already
 * holds, loads page 1 for the delay and asks the filter module about the stamp; the two printers
 * then only format the result. A first page that fails to load is described in `problem`, while
 * the other facts are still filled in.
 */
#include "tools/info_summary.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/owners.h"

namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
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

// 40 ms gives 25. Zero gives 0 instead of a division by zero, which only the JSON output shows, as
// PrintFacts handles a zero delay itself.
double FramesPerSecond(uint32_t delayMs) {
    return delayMs == 0 ? 0.0 : 1000.0 / delayMs;
}

}  // namespace

FileFacts GatherFacts(const FilterModule& module, PageReader* reader, const std::string& path,
                      std::string* problem) {
    FileFacts facts;
    const FileInfoRecord& info = reader->info();
    facts.path = path;
    if (info.format == FORMAT_FLC) {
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
    // One byte longer than the field and all zero, so a text that fills the whole field still
    // ends.
    char compression[kCompressionTextSize + 1] = {};
    std::memcpy(compression, info.compression, kCompressionTextSize);
    facts.compression = compression;
    std::error_code ec;
    // With an error_code the call reports failure instead of throwing, and the size is then given
    // as 0.
    const auto size = std::filesystem::file_size(path, ec);
    facts.fileSize = ec ? 0 : size;

    problem->clear();
    if (facts.pages > 0) {
        // The delay comes from page 1 alone and stands for the whole file. With no pages, or when
        // the load fails, it is not set here.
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
    ScratchBitmap stamp;
    StampRequest request{};
    request.fileName = path.c_str();
    request.bitmap = stamp.get();
    // Any result other than success counts as having no stamp; it is not reported as a problem.
    facts.stamp = module.getStamp(&request) == RESULT_SUCCESS;
    return facts;
}

void PrintFacts(const FileFacts& f) {
    std::printf("format       %s\n", f.formatWords.c_str());
    std::printf("size         %d x %d\n", f.width, f.height);
    std::printf("depth        %d bits per pixel\n", f.depth);
    std::printf("pages        %d\n", f.pages);
    if (f.delayKnown) {
        if (f.delayMs == 0) {
            std::printf("delay        0 ms (the player chooses)\n");
        } else {
            std::printf("delay        %u ms (%.2f frames a second)\n", f.delayMs,
                        FramesPerSecond(f.delayMs));
            // Takes every page to last as long as page 1: 50 pages of 40 ms give 2.000 s. The cast
            // makes the product a double, so it cannot wrap as a 32-bit one could.
            std::printf("duration     %.3f s\n", f.pages * static_cast<double>(f.delayMs) / 1000);
        }
    } else {
        std::printf("delay        unknown\n");
    }
    std::printf("file size    %llu bytes\n", static_cast<unsigned long long>(f.fileSize));
    std::printf("stamp        %s\n", f.stamp ? "yes" : "no");
    std::printf("compression  %s\n", f.compression.c_str());
}

void PrintFactsJson(const FileFacts& f) {
    std::printf("{\n");
    std::printf("  \"file\": %s,\n", JsonString(f.path).c_str());
    std::printf("  \"format\": %s,\n", JsonString(f.format).c_str());
    std::printf("  \"width\": %d,\n  \"height\": %d,\n  \"depth\": %d,\n", f.width, f.height,
                f.depth);
    std::printf("  \"pages\": %d,\n", f.pages);
    if (f.delayKnown) {
        std::printf("  \"delay_ms\": %u,\n", f.delayMs);
        std::printf("  \"fps\": %.4g,\n", FramesPerSecond(f.delayMs));
        std::printf("  \"duration_s\": %.3f,\n", f.pages * static_cast<double>(f.delayMs) / 1000);
    } else {
        // The keys stay in the object with null values, so a program reading it finds the same set
        // either way.
        std::printf("  \"delay_ms\": null,\n  \"fps\": null,\n  \"duration_s\": null,\n");
    }
    std::printf("  \"file_size\": %llu,\n", static_cast<unsigned long long>(f.fileSize));
    std::printf("  \"stamp\": %s,\n", f.stamp ? "true" : "false");
    std::printf("  \"compression\": %s\n", JsonString(f.compression).c_str());
    std::printf("}\n");
}
