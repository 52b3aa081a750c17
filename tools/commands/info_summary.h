// The facts about a FLIC file that flic info gives first, for people and (with --json) for
// scripts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/hosting/page_reader.h"

struct FileFacts {
    std::string path;
    std::string format;       // "FLC" or "FLI"
    std::string formatWords;  // what the format is, in words
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t pages = 0;
    bool delayKnown = false;
    uint32_t delayMs = 0;   // as fltLoad reports it
    uint32_t fliTicks = 0;  // an FLI file's delay as stored, in 1/70 s (0 for FLC)
    uint64_t fileSize = 0;
    bool stamp = false;
    std::string compression;  // the module's fixed text about the format's compression
    // The chunk kinds the frames hold, in the order met, with how many of each.
    std::vector<std::pair<std::string, uint32_t>> chunkKinds;
    // Sound records between the frames, and the samples they hold (22050 a second).
    uint32_t soundRecords = 0;
    uint64_t soundSamples = 0;
};

// Gathers the facts from an opened reader; a page 1 that does not decode leaves the delay
// unknown and sets `problem`.
FileFacts GatherFacts(const FilterModule& module, PageReader* reader, const std::string& path,
                      std::string* problem);

// The summary lines of flic info.
void PrintFacts(const FileFacts& facts);

// One JSON object with the same facts, without a newline after it.
std::string FactsJson(const FileFacts& facts);
