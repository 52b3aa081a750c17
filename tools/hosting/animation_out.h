// Writing whole animations with the format core's compact writer: the format an output name
// asks for, delays in either file's unit, and rewriting a file's pages (with one page replaced
// or inserted) into a new file.
#pragma once

#include <cstdint>
#include <string>

#include "encode/animation_writer.h"
#include "tools/files/output_paths.h"
#include "tools/hosting/module.h"
#include "tools/hosting/page_reader.h"
#include "tools/images/image.h"

// A delay in milliseconds as the header of `format` holds it (FLI: the nearest 1/70 s, at least
// one when the delay is not 0), and back by the delay rule (container/frame_delay.h).
uint32_t SpeedForFormat(uint32_t milliseconds, AnimationFormat format);
uint32_t MillisecondsOfSpeed(uint32_t speed, AnimationFormat format);

// The refusal of a picture an FLI file cannot hold, or empty when it fits.
std::string FliSizeRefusal(uint32_t width, uint32_t height);
// Said once for a file whose colours lost their low bits on the way into FLI.
void NoteRoundedColours(const std::string& path);
// The writer's failure as a message naming `shownPath`; returns kExitFailure.
// `written`, when given, is the file written, whose file system is asked whether it is full.
int FailWriter(const std::string& shownPath, const std::string& what, Result result,
               const std::string& written = "");

// A change made while the pages are copied: `image` (already at the file's size) replaces
// page `page` or goes in before it (page count + 1 appends).
struct PageChange {
    enum class Kind { kNone, kReplace, kInsert } kind = Kind::kNone;
    int32_t page = 0;
    const IndexedImage* image = nullptr;
};

struct RewriteOrder {
    std::string source;     // the file whose pages are read
    std::string shownPath;  // the name messages give for it
    std::string target;     // the file written (a staged or working copy)
    AnimationFormat format = AnimationFormat::kFlc;
    bool keepStamp = true;  // FLC: a stamp when the source has one (or the change brings one)
    bool stampFromChange = false;  // the changed page 1 gets a stamp of its own
    ChunkSet chunks = ChunkSet::kStandard;
    PageChange change;
    const char* progressLabel = "pack";
    // A deep-colour source has its pages reduced to 256 colours (convert); otherwise it is
    // refused, as nothing else may lose its colours.
    bool reduceDeepColour = false;
    ReadMode mode = ReadMode::kStrict;  // how the source's pages are read
};

// Why a deep-colour file is not rewritten or edited, naming the way to an 8-bit copy.
std::string DeepColourRefusal(const PageReader& reader);

// Reads every page of `order.source` through the module and writes them, with the change,
// into `order.target` with the compact writer, keeping the source's delay. On failure the
// message is printed and the result is false. `pagesWritten` receives the page count.
bool RewriteAnimation(const FilterModule& module, const RewriteOrder& order, int32_t* pagesWritten,
                      uint32_t* delayMs);

// True when `path` is a FLIC file the module reads whose format is FLI.
bool IsFliFile(const FilterModule& module, const std::string& path);
