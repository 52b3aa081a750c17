// flic demo-frames: the frames of the demonstration animation, made in code so that the demo
// needs no file from outside: shapes moving over a vertical gradient whose colours drift with
// time, 320 x 200, written as palettised PNGs frame-0001.png, ... in OUTDIR.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/format.h"
#include "tools/base/options.h"
#include "tools/base/report.h"
#include "tools/commands/commands.h"
#include "tools/images/png_io.h"

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 200;
constexpr int kGradientEntries = 192;  // entries 0..191 the sky, the rest the shapes
constexpr uint8_t kBall = 200;
constexpr uint8_t kBox = 201;
constexpr uint8_t kBar = 202;
constexpr uint8_t kRing = 203;
constexpr double kPi = 3.14159265358979323846;

uint8_t Channel(double v) {
    return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// A palette for time t in [0, 1): a gradient from a hue that turns once over the animation
// down to a dark one, and fixed shape colours.
std::vector<uint8_t> PaletteAt(double t, bool variant) {
    std::vector<uint8_t> rgb(kPaletteBytes, 0);
    for (int i = 0; i < kGradientEntries; ++i) {
        const double f = static_cast<double>(i) / (kGradientEntries - 1);
        const double hue = 2 * kPi * (t + 0.25 * f);
        rgb[3 * i] = Channel((0.55 + 0.45 * std::cos(hue)) * (255 - 170 * f));
        rgb[3 * i + 1] = Channel((0.55 + 0.45 * std::cos(hue - 2.1)) * (255 - 170 * f));
        rgb[3 * i + 2] = Channel((0.55 + 0.45 * std::cos(hue + 2.1)) * (255 - 150 * f));
    }
    const uint8_t shapes[4][3] = {{250, 220, 40}, {230, 50, 60}, {40, 40, 40}, {250, 250, 250}};
    for (int s = 0; s < 4; ++s) {
        for (int c = 0; c < 3; ++c) {
            rgb[3 * (kBall + s) + c] =
                variant ? static_cast<uint8_t>(255 - shapes[s][c]) : shapes[s][c];
        }
    }
    return rgb;
}

std::vector<uint8_t> FrameAt(double t, bool variant) {
    std::vector<uint8_t> pixels(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const auto entry = static_cast<uint8_t>(y * (kGradientEntries - 1) / (kHeight - 1));
        for (uint32_t x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = entry;
    }
    auto plot = [&](int x, int y, uint8_t colour) {
        if (x >= 0 && y >= 0 && x < static_cast<int>(kWidth) && y < static_cast<int>(kHeight)) {
            pixels[static_cast<size_t>(y) * kWidth + x] = colour;
        }
    };
    // A ball on a circle, a box bouncing left to right, a bar sweeping down, a ring pulsing.
    const double bx = 160 + 110 * std::cos(2 * kPi * t);
    const double by = 100 + 60 * std::sin(2 * kPi * t);
    const double boxX = 20 + 250 * std::fabs(std::sin(2 * kPi * t));
    const int barY = static_cast<int>(std::lround(t * (kHeight - 8)));
    const double ring = 14 + 10 * std::sin(4 * kPi * t);
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            const double dx = x - bx;
            const double dy = y - by;
            if (dx * dx + dy * dy <= 18 * 18) plot(x, y, kBall);
            if (x >= boxX && x < boxX + 30 && y >= 150 && y < 180) plot(x, y, kBox);
            if (y >= barY && y < barY + 6 && x < 40) plot(x, y, kBar);
            const double rx = x - 260.0;
            const double ry = y - 50.0;
            const double d = std::sqrt(rx * rx + ry * ry);
            if (std::fabs(d - ring) < 3) plot(x, y, kRing);
        }
    }
    if (variant) {
        // A frame that stands out in the edits: a cross over everything.
        for (int i = 0; i < static_cast<int>(kHeight); ++i) {
            for (int w = -2; w <= 2; ++w) {
                plot(i * 8 / 5 + w, i, kRing);
                plot(static_cast<int>(kWidth) - 1 - i * 8 / 5 + w, i, kRing);
            }
        }
    }
    return pixels;
}

}  // namespace

int RunDemoFrames(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"frames", true}, {"variant", false}}, &parsed, &error)) {
        return UsageError("demo-frames", error);
    }
    if (parsed.positional.size() != 1) return UsageError("demo-frames", "expected OUTDIR");
    int64_t frames = 48;
    if (const std::string* text = parsed.Value("frames")) {
        if (!ParseInteger(*text, 1, kMaxFrames, &frames)) {
            return UsageError("demo-frames", "--frames wants 1 to " + std::to_string(kMaxFrames) +
                                                 ", not '" + *text + "'");
        }
    }
    const std::string& outDir = parsed.positional[0];
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) return Fail(outDir, "cannot create the directory: " + ec.message());
    const bool variant = parsed.Has("variant");
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(frames);
        char name[40];
        std::snprintf(name, sizeof(name), "/%s-%04lld.png", variant ? "extra" : "frame",
                      static_cast<long long>(i + 1));
        if (!WritePalettisedPng(outDir + name, kWidth, kHeight, FrameAt(t, variant),
                                PaletteAt(t, variant), kPaletteColours, &error)) {
            return Fail(outDir + name, error);
        }
    }
    Summary(outDir + ": " + std::to_string(frames) + " frame" + (frames == 1 ? "" : "s") + " of " +
            std::to_string(kWidth) + " x " + std::to_string(kHeight));
    return kExitOk;
}
