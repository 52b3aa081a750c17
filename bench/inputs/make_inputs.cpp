// Writes the animations that bench/page_cost.py times as whole processes: each of five inputs
// with all its pages and with its first page alone, so that the cost of one more page is the
// difference over the page count. With --outputs, the inputs of bench/output_cost.py instead.
#include <cstdio>
#include <string>

#include "bench/animations.h"
#include "tests/support/test_support.h"

namespace {

using flicbench::Animation;
using flicbench::Kind;

struct Input {
    const char* name;
    Animation animation;
};

constexpr Input kInputs[] = {
    {"sprite_320x200", {320, 200, 3000, Kind::kSmallChange, 0}},
    {"sprite_640x480", {640, 480, 3000, Kind::kSmallChange, 0}},
    {"copy_noise_640x480", {640, 480, 400, Kind::kCopyNoise, 0}},
    {"byte_run_noise_640x480", {640, 480, 400, Kind::kByteRunNoise, 0}},
    {"quarter_1280x720", {1280, 720, 150, Kind::kQuarterChange, 0}},
};

// The inputs of bench/output_cost.py: outputs (GIF, WebP) and edits against their peers.
constexpr Input kOutputInputs[] = {
    {"sprite_640x480_375", {640, 480, 375, Kind::kSmallChange, 0}},
    {"quarter_1280x720_300", {1280, 720, 300, Kind::kQuarterChange, 0}},
    {"sprite_640x480_1600", {640, 480, 1600, Kind::kSmallChange, 0}},
    {"sprite_320x200_3000", {320, 200, 3000, Kind::kSmallChange, 0}},
};

}  // namespace

int main(int argc, char** argv) {
    const bool outputs = argc == 3 && std::string(argv[2]) == "--outputs";
    if (argc != 2 && !outputs) {
        std::fprintf(stderr, "usage: %s DIR [--outputs]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    if (outputs) {
        for (const Input& input : kOutputInputs) {
            flictest::WriteFileBytes(dir + "/" + input.name + ".flc",
                                     flicbench::MakeAnimation(input.animation));
            std::printf("%s %u\n", input.name, input.animation.pages);
        }
        return 0;
    }
    for (const Input& input : kInputs) {
        Animation one = input.animation;
        one.pages = 1;
        flictest::WriteFileBytes(dir + "/" + input.name + ".flc",
                                 flicbench::MakeAnimation(input.animation));
        flictest::WriteFileBytes(dir + "/" + input.name + "-1.flc", flicbench::MakeAnimation(one));
        std::printf("%s %u\n", input.name, input.animation.pages);
    }
    return 0;
}
