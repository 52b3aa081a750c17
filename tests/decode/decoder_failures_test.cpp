// Every kernel call of every image chunk decoder failing in turn: the code that the failure
// stands for comes back, and the row buffer is released on every way out.
#include <gtest/gtest.h>

#include <functional>

#include "tests/decode/decoder_fixture.h"
#include "tests/support/file_payload.h"

namespace flictest {
namespace {

// What a decoder gives when the kernel call of a service fails: the payload is read in one go
// behind the seeks that measure it; opens and other services a decoder does not make give
// success.
constexpr FailureCodes kDecoderFailures{RESULT_SUCCESS, RESULT_SEEK_FAILED, RESULT_SUCCESS};

using Decoder = std::function<Result(DecoderFixture&)>;

struct SweepCase {
    const char* name;
    uint16_t width, height;
    Bytes payload;
    Decoder decode;
};

TEST(DecoderFailures, EachKernelFailureGivesItsCodeAndLeaksNothing) {
    const SweepCase cases[] = {
        {"DELTA_FLC", 4, 3,
         ByteBuilder()
             .u16(2)
             .u16(0xFFFF)
             .u16(0x8001)
             .u16(2)
             .u8(0)
             .u8(0xFF)
             .u8(1)
             .u8(2)
             .u8(0)
             .u8(1)
             .u8(3)
             .u8(4)
             .u16(1)
             .u8(1)
             .u8(1)
             .u8(5)
             .u8(6)
             .data(),
         [](DecoderFixture& fx) { return DecodeDeltaFlc(fx.header(), fx.canvas(), fx.file()); }},
        {"DELTA_FLI", 4, 3,
         ByteBuilder()
             .u16(1)
             .u16(2)
             .u8(2)
             .u8(0)
             .u8(0xFE)
             .u8(7)
             .u8(0)
             .u8(2)
             .u8(8)
             .u8(9)
             .u8(0)
             .data(),
         [](DecoderFixture& fx) { return DecodeDeltaFli(fx.header(), fx.canvas(), fx.file()); }},
        {"BLACK",
         4,
         3,
         {},
         [](DecoderFixture& fx) { return DecodeBlack(fx.header(), fx.canvas()); }},
        {"BYTE_RUN", 4, 2,
         ByteBuilder().u8(2).u8(2).u8(1).u8(0xFE).u8(2).u8(3).u8(1).u8(4).u8(5).data(),
         [](DecoderFixture& fx) { return DecodeByteRun(4, 2, fx.canvas(), fx.file()); }},
        {"FLI_COPY", 4, 2, Bytes(8, 3),
         [](DecoderFixture& fx) { return DecodeFliCopy(4, 2, fx.canvas(), fx.file()); }},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        FailureSweep(
            [&] {
                DecoderFixture fx(c.width, c.height, c.payload);
                if (!fx.ready()) return kFixtureFailed;
                return c.decode(fx);
            },
            [&](KernelService service, int32_t n, Result result) {
                if (result == kFixtureFailed) return;
                EXPECT_EQ(result, CodeForFailure(service, kDecoderFailures))
                    << "service " << service << " call " << n;
            });
    }
}

}  // namespace
}  // namespace flictest
