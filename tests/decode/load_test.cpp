// fltLoad: page choice, forward decoding from the frames already applied, row delivery and the
// host's records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "host/exports.h"
#include "tests/decode/decoder_fixture.h"

namespace flictest {
namespace {

// Calls fltLoad as a host would and checks the rows, flags and bitmap fields that come back.
// AnimationFile gives ten frames, a full picture and then small deltas, and ModelPage works out
// the expected picture without the decoder. Loader first runs fltInfo on the file, which makes the
// decoding state, and then sends its loads through that same state, so framesApplied decides
// whether a load goes on or starts again. Other tests swap the file or spoil the request in
// between, and the last one lets kernel calls fail in turn.
constexpr uint16_t kWidth = 4;
constexpr uint16_t kHeight = 3;
constexpr uint16_t kFrames = 10;

// Frame k > 0 stores the word (10k, 10k) at row k mod 3, column 2 x (k mod 2).
struct DeltaStep {
    uint32_t row, column;
    uint8_t value;
};
// Frame 5 writes 50 at row 2, column 2. Frames 1 and 7 both hit row 1, column 2, so the picture
// depends on their order too, and the largest value, 90 for frame 9, fits a byte.
DeltaStep StepOf(uint32_t k) {
    return {k % kHeight, 2 * (k % 2), static_cast<uint8_t>(10 * k)};
}

Bytes DeltaChunk(const DeltaStep& s) {
    ByteBuilder b;
    b.u16(1);
    // A skip over rows is a negative word: row 2 gives 0x10000 - 2 = 0xFFFE. Row 0 must leave the
    // word out, because 0x10000 does not fit 16 bits.
    if (s.row > 0) b.u16(0x10000 - s.row);
    // One packet for the line: skip to the column, then one word made of the same value twice.
    b.u16(1).u8(s.column).u8(1).u8(s.value).u8(s.value);
    return Chunk(CHUNK_DELTA_FLC, b.data());
}

Bytes GreyRamp() {
    Bytes rgb(kPaletteBytes);
    // Entry n gets n for red, green and blue, so each of the 256 entries differs from the others.
    for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<uint8_t>(k / 3);
    return rgb;
}

// Frame 0: a palette and a full picture; then one-word deltas.
Bytes AnimationFile(HeaderFields header = {}) {
    // Frame count and picture size are overwritten whatever the caller passed, while the type,
    // speed and depth of the given header stay in force.
    header.frames = kFrames;
    header.width = kWidth;
    header.height = kHeight;
    std::vector<Bytes> records = {
        Frame({FullPaletteChunk(GreyRamp()), CopyChunk(CountingPicture(kWidth, kHeight, 1))})};
    // A delta changes two pixels and relies on the rest being there already. Frame 0 is the one
    // place from which a page can be built up anew.
    for (uint32_t k = 1; k < kFrames; ++k) records.push_back(Frame({DeltaChunk(StepOf(k))}));
    return FlicFile(header, records);
}

// Page n: frames 0 to n - 1 applied.
Bytes ModelPage(uint32_t page) {
    Bytes picture = CountingPicture(kWidth, kHeight, 1);
    // Starts at 1 because frame 0 is the picture itself. Page 3 applies frames 1 and 2: 10 at row
    // 1, column 2 (bytes 6 and 7) and 20 at row 2, column 0 (bytes 8 and 9).
    for (uint32_t k = 1; k < page; ++k) {
        const DeltaStep s = StepOf(k);
        picture[s.row * kWidth + s.column] = s.value;
        picture[s.row * kWidth + s.column + 1] = s.value;
    }
    return picture;
}

// One file, one holder made by fltInfo, loads into one host bitmap.
class Loader {
  public:
    // dir_ is declared before path_, so the directory exists when the path is formed from it.
    explicit Loader(const Bytes& file) : path_(dir_.path("anim.flc")) {
        WriteFileBytes(path_, file);
        FileInfoRecord info{};
        // A constructor cannot return the result, so it is kept for ready(), which a test has to
        // check before it touches state().
        info_ = InfoOnFile(path_, &info, &box_.holder);
        sink_.width = static_cast<uint32_t>(info.width);
    }
    ~Loader() {
        // Runs before the members are destroyed, while the holder still points to the state. There
        // may be no state if fltInfo failed.
        if (box_.state() != nullptr) fltFreeData(box_.state(), 0);
    }
    bool ready() const { return info_ == RESULT_SUCCESS; }
    Result Load(int32_t page) {
        // Each load starts with empty lists, so Picture() shows the rows of this load alone. The
        // bitmap, the state and the sink's stop settings carry over from load to load.
        sink_.rows.clear();
        sink_.flags.clear();
        sink_.rowNumbers.clear();
        LoadRequest request = MakeLoadRequest(path_.c_str(), &bitmap_, &sink_, &box_.holder, page);
        return fltLoad(&request);
    }
    const std::string& path() const { return path_; }
    FlicDecodeState* state() const { return box_.state(); }
    HolderBox& box() { return box_; }
    BitmapRecord& bitmap() { return bitmap_; }
    RowSink& sink() { return sink_; }

  private:
    TempDir dir_;
    std::string path_;
    HolderBox box_;
    BitmapRecord bitmap_{};
    RowSink sink_;
    Result info_ = 0;
};

TEST(Load, PageNumberChoosesTheFrame) {
    struct PageCase {
        // Pages count from 1, and page n has n frames applied. Zero, negative numbers and numbers
        // past the end all give the last page, here 10.
        int32_t requested;
        uint16_t page;
    };
    for (const PageCase& c :
         {PageCase{1, 1}, PageCase{4, 4}, PageCase{kFrames, kFrames}, PageCase{0, kFrames},
          PageCase{-3, kFrames}, PageCase{kFrames + 1, kFrames}, PageCase{40000, kFrames}}) {
        SCOPED_TRACE(c.requested);
        Loader loader(AnimationFile());
        ASSERT_TRUE(loader.ready());
        EXPECT_EQ(loader.Load(c.requested), RESULT_SUCCESS);
        EXPECT_EQ(loader.state()->framesApplied, c.page);
        EXPECT_EQ(loader.sink().Picture(), ModelPage(c.page));
    }
}

// Moving forward decodes only the frames that are missing; a page not beyond the frames applied
// is decoded again from frame 0. Frame 0 writes every row, a delta frame one.
TEST(Load, ForwardDecodingReplaysOnlyMissingFrames) {
    Loader loader(AnimationFile());
    ASSERT_TRUE(loader.ready());
    struct Step {
        int32_t page;
        // Page 5 from nothing takes the 3 rows of frame 0 and 4 deltas, 7 in all. From there page
        // 8 takes 3 more. Page 3 lies behind that, so it starts over with 3 + 2 = 5 rows, and
        // asking for it again costs the same 5.
        int32_t rowsWritten;
    };
    for (const Step& s : {Step{5, kHeight + 4}, Step{8, 3}, Step{3, kHeight + 2},
                          Step{3, kHeight + 2}, Step{10, 7}}) {
        SCOPED_TRACE(s.page);
        // Sets the call count to zero, so each step counts the rows of its own load.
        KernelTestResetFailures();
        EXPECT_EQ(loader.Load(s.page), RESULT_SUCCESS);
        EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), s.rowsWritten);
        EXPECT_EQ(loader.state()->framesApplied, s.page);
        EXPECT_EQ(loader.sink().Picture(), ModelPage(static_cast<uint32_t>(s.page)));
    }
}

TEST(Load, FillsTheHostBitmap) {
    Loader loader(AnimationFile());
    ASSERT_TRUE(loader.ready());
    // Set to something other than 0 to show that the load itself stores 0.
    loader.bitmap().rowOrder = 2;
    ASSERT_EQ(loader.Load(2), RESULT_SUCCESS);
    // The host gets the very handle of the canvas, not a second palette with the same colours.
    EXPECT_EQ(loader.bitmap().palette, loader.state()->canvas.palette);
    EXPECT_EQ(PaletteRgb(loader.bitmap().palette), GreyRamp());
    EXPECT_EQ(loader.bitmap().rowOrder, 0u);
    EXPECT_EQ(loader.bitmap().rowsReady, 1u);
    EXPECT_EQ(loader.sink().rowNumbers, (std::vector<int32_t>{0, 1, 2}));
    // The first row adds 0x04 and the last row adds 0x08 to the 0x23 that all three have in
    // common.
    EXPECT_EQ(loader.sink().flags, (std::vector<uint32_t>{0x27, 0x23, 0x2B}));
}

// Every argument of the row callback, as the host receives it.
struct RowCall {
    uint32_t context;
    BitmapRecord* bitmap;
    Bytes row;
    uint32_t flags;
    int32_t rowNumber, rowCount;
    uint32_t userData;
};
// The callback is a plain function without captures, so its calls are gathered in one static list.
// It outlives a test and has to be cleared before use.
std::vector<RowCall>& RowCalls() {
    static std::vector<RowCall> calls;
    return calls;
}
// Copies kWidth bytes at once, so the comparison does not depend on the row buffer after the
// return. The result 1 lets the delivery go on.
int32_t RecordRowCall(uint32_t context, BitmapRecord* bitmap, uint8_t* row, uint32_t flags,
                      int32_t rowNumber, int32_t rowCount, uint32_t userData) {
    RowCalls().push_back(
        {context, bitmap, Bytes(row, row + kWidth), flags, rowNumber, rowCount, userData});
    return 1;
}

TEST(Load, RowCallbackGetsItsSevenArgumentsInOrder) {
    Loader loader(AnimationFile());
    ASSERT_TRUE(loader.ready());
    LoadRequest request = MakeLoadRequest(loader.path().c_str(), &loader.bitmap(), &loader.sink(),
                                          &loader.box().holder, 4);
    // Replaces what MakeLoadRequest filled in. The two marker values differ, so a context and user
    // data passed in each other's place would be noticed.
    request.rowCallback = RecordRowCall;
    request.callbackContext = 0xC0DE0001;
    request.callbackUserData = 0x05E50002;
    RowCalls().clear();
    // Calls fltLoad directly, because Load would build a request of its own with the sink's
    // callback.
    ASSERT_EQ(fltLoad(&request), RESULT_SUCCESS);
    const Bytes page = ModelPage(4);
    ASSERT_EQ(RowCalls().size(), size_t{kHeight});
    const uint32_t flags[kHeight] = {0x27, 0x23, 0x2B};
    for (uint32_t y = 0; y < kHeight; ++y) {
        SCOPED_TRACE(y);
        const RowCall& call = RowCalls()[y];
        EXPECT_EQ(call.context, 0xC0DE0001u);
        EXPECT_EQ(call.bitmap, &loader.bitmap());
        EXPECT_EQ(call.row, Bytes(page.begin() + y * kWidth, page.begin() + (y + 1) * kWidth));
        EXPECT_EQ(call.flags, flags[y]);
        EXPECT_EQ(call.rowNumber, static_cast<int32_t>(y));
        EXPECT_EQ(call.rowCount, 1);
        EXPECT_EQ(call.userData, 0x05E50002u);
    }
}

TEST(Load, RowFlagsOfOneRowAndTwoRowPictures) {
    struct FlagCase {
        uint16_t height;
        std::vector<uint32_t> flags;
    };
    // A single row is first and last at once and has both marks: 0x23 + 0x04 + 0x08 = 0x2F. With
    // two rows each has one of them.
    for (const FlagCase& c : {FlagCase{1, {0x2F}}, FlagCase{2, {0x27, 0x2B}}}) {
        HeaderFields header;
        header.width = 2;
        header.height = c.height;
        Loader loader(FlicFile(header, {Frame({CopyChunk(Bytes(2u * c.height, 7))})}));
        ASSERT_TRUE(loader.ready());
        EXPECT_EQ(loader.Load(1), RESULT_SUCCESS);
        EXPECT_EQ(loader.sink().flags, c.flags);
        EXPECT_EQ(loader.sink().Picture(), Bytes(2u * c.height, 7));
    }
}

TEST(Load, PictureWithoutRowsDeliversNothing) {
    HeaderFields header;
    // A height of 0 is not an error: the load succeeds and the callback gets no row.
    header.height = 0;
    Loader loader(FlicFile(header, {Frame({Chunk(CHUNK_BLACK, {})})}));
    ASSERT_TRUE(loader.ready());
    EXPECT_EQ(loader.Load(1), RESULT_SUCCESS);
    EXPECT_TRUE(loader.sink().rows.empty());
}

// The host receives the delay in milliseconds by the rule every interface follows (the rule's
// table), and beyond it as its contract fixes it: the FLI product is taken in 32 bits, so
// (2^32 - 1) x 1000 wraps to 2^32 - 1000 before dividing.
TEST(Load, FrameDelayInMilliseconds) {
    struct DelayCase {
        uint16_t type;
        uint32_t speed, delay;
    };
    // The wrapped product divided by 70 gives 4294966296 / 70 = 61356661, with the fraction
    // dropped.
    std::vector<DelayCase> cases = {{FLIC_TYPE_FLI, 0xFFFFFFFF, 61356661}};
    for (const DelayRuleRow& row : DelayRuleRows()) {
        cases.push_back({row.type, row.speed, row.milliseconds});
    }
    // Guards against an empty rule table, with which the loop would check nothing but the wrapping
    // case.
    ASSERT_GT(cases.size(), 1u);
    for (const DelayCase& c : cases) {
        SCOPED_TRACE((c.type == FLIC_TYPE_FLI ? "FLI speed " : "FLC speed ") +
                     std::to_string(c.speed));
        HeaderFields header;
        header.type = c.type;
        header.speed = c.speed;
        Loader loader(AnimationFile(header));
        ASSERT_TRUE(loader.ready());
        EXPECT_EQ(loader.Load(1), RESULT_SUCCESS);
        EXPECT_EQ(loader.bitmap().delay, c.delay);
    }
}

// The delay reaches the host's bitmap before the header's limits are checked; a file that is not
// a FLIC file at all gives none.
TEST(Load, DelayIsStoredBeforeTheHeaderIsChecked) {
    struct RefusedCase {
        const char* name;
        HeaderFields header;
        uint32_t delay;
    };
    // Speed 7 in an FLI file means 7 x 1000 / 70 = 100 ms. The FLC file below has its speed of 40
    // in milliseconds already.
    HeaderFields fliTooWide;
    fliTooWide.type = FLIC_TYPE_FLI;
    fliTooWide.width = 321;
    fliTooWide.speed = 7;
    HeaderFields flcDeep;
    flcDeep.depth = 16;
    flcDeep.speed = 40;
    HeaderFields notFlic;
    notFlic.type = 0x1234;
    notFlic.speed = 40;
    // A marker that none of the delays equals, so it shows whether the field was written at all.
    const uint32_t kUntouched = 0xDE1A7;
    for (const RefusedCase& c : {RefusedCase{"FLI wider than 320", fliTooWide, 100},
                                 RefusedCase{"FLC of 16 bits", flcDeep, 40},
                                 RefusedCase{"not a FLIC file", notFlic, kUntouched}}) {
        SCOPED_TRACE(c.name);
        Loader loader(AnimationFile());
        ASSERT_TRUE(loader.ready());
        // The state comes from a good file first, and the refused one replaces it afterwards. That
        // way it is fltLoad that meets the bad header.
        WriteFileBytes(loader.path(), FlicFile(c.header, {Frame({})}));
        loader.bitmap().delay = kUntouched;
        EXPECT_EQ(loader.Load(1), RESULT_BAD_FORMAT);
        EXPECT_EQ(loader.bitmap().delay, c.delay);
    }
}

TEST(Load, CallbackStopsTheDeliveryAndTheStateStaysDecoded) {
    HeaderFields header;
    header.width = 2;
    header.height = 6;
    Loader loader(FlicFile(header, {Frame({CopyChunk(CountingPicture(2, 6))})}));
    ASSERT_TRUE(loader.ready());
    // Calls count from 0, so the fourth of six rows is the last one delivered. The callback's
    // result becomes the result of the load, whether it is 0 or a negative number.
    loader.sink().stopAtCall = 3;
    loader.sink().stopResult = 0;
    EXPECT_EQ(loader.Load(1), 0);
    EXPECT_EQ(loader.sink().rows.size(), 4u);
    // The frame is decoded before delivery begins, so stopping the delivery does not take back
    // framesApplied.
    EXPECT_EQ(loader.state()->framesApplied, 1);
    loader.sink().stopAtCall = 0;
    loader.sink().stopResult = -1234;
    EXPECT_EQ(loader.Load(1), -1234);
}

TEST(Load, RefusesIncompleteRequestsBeforeOpeningTheFile) {
    Loader loader(AnimationFile());
    ASSERT_TRUE(loader.ready());
    struct RequestCase {
        const char* name;
        // A plain function pointer takes lambdas without captures, which is why the empty holder
        // is handed in as an argument.
        void (*spoil)(LoadRequest&, DecodeStateHolder&);
        Result result;
    };
    const RequestCase cases[] = {
        {"no file name", [](LoadRequest& r, DecodeStateHolder&) { r.fileName = nullptr; },
         RESULT_NO_FILE_NAME},
        {"no holder", [](LoadRequest& r, DecodeStateHolder&) { r.holder = nullptr; },
         RESULT_BAD_FORMAT},
        {"holder without state",
         [](LoadRequest& r, DecodeStateHolder& empty) { r.holder = &empty; }, RESULT_BAD_FORMAT},
        {"no bitmap", [](LoadRequest& r, DecodeStateHolder&) { r.bitmap = nullptr; },
         RESULT_BAD_FORMAT},
        {"no row callback", [](LoadRequest& r, DecodeStateHolder&) { r.rowCallback = nullptr; },
         RESULT_BAD_FORMAT},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeStateHolder empty{};
        LoadRequest request = MakeLoadRequest(loader.path().c_str(), &loader.bitmap(),
                                              &loader.sink(), &loader.box().holder, 2);
        c.spoil(request, empty);
        // Puts the count of opens back to zero, so the check below sees just this request.
        KernelTestResetFailures();
        EXPECT_EQ(fltLoad(&request), c.result);
        EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_OPEN), 0);
        EXPECT_EQ(loader.state()->framesApplied, 0);
    }
    // A null request gives the same code as a request without a file name.
    LoadRequest* none = nullptr;
    EXPECT_EQ(fltLoad(none), RESULT_NO_FILE_NAME);
}

// The file named in the request is read again; it may not be what fltInfo saw.
TEST(Load, RefusesFilesThatCannotBeLoaded) {
    struct FileCase {
        const char* name;
        Bytes file;
        Result result;
    };
    Bytes badType = AnimationFile();
    // Offsets in the file header: the type is at 4, the frame count at 6, the width at 8 and the
    // depth at 12, each with its low byte first. The bytes A1 0F thus read as 0x0FA1 = 4001.
    badType[4] = 0x34;
    Bytes wider = AnimationFile();
    // The width becomes 6 while the state was made for 4, so the header is valid by itself but no
    // longer fits the canvas.
    wider[8] = kWidth + 2;
    Bytes tooManyFrames = AnimationFile();
    std::memcpy(tooManyFrames.data() + 6, "\xA1\x0F", 2);  // 4001 frames
    const Bytes whole = AnimationFile();
    // 300 bytes reach past the file header into the palette of frame 0, whose colours alone take
    // 768 bytes.
    const Bytes cut(whole.begin(), whole.begin() + 300);
    Bytes deep = AnimationFile();
    deep[12] = 16;
    const FileCase cases[] = {
        {"shorter than a header", Bytes(100, 0), RESULT_READ_FAILED},
        {"not a FLIC file", badType, RESULT_BAD_FORMAT},
        {"too many frames", tooManyFrames, RESULT_BAD_FORMAT},
        {"FLC of 16 bits", deep, RESULT_BAD_FORMAT},
        {"picture size changed", wider, RESULT_BAD_FORMAT},
        {"cut inside a frame", cut, RESULT_BAD_FORMAT},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Loader loader(AnimationFile());
        ASSERT_TRUE(loader.ready());
        // Replaced after fltInfo has seen the good file, so the state exists and framesApplied can
        // show that it was left at 0.
        WriteFileBytes(loader.path(), c.file);
        EXPECT_EQ(loader.Load(5), c.result);
        EXPECT_EQ(loader.state()->framesApplied, 0);
    }
    Loader loader(AnimationFile());
    ASSERT_TRUE(loader.ready());
    std::remove(loader.path().c_str());
    EXPECT_EQ(loader.Load(1), RESULT_LOAD_OPEN_FAILED);
}

// A load reports a failed open as its own code; the services it may see fail without harm give
// success.
constexpr FailureCodes kLoadFailures{RESULT_LOAD_OPEN_FAILED, RESULT_SEEK_FAILED, RESULT_SUCCESS};

// Each kernel call of two loads (one from scratch, one forward) failing in turn: the code of
// the failure comes back and nothing stays allocated or open.
TEST(Load, FailureSweep) {
    TempDir dir;
    const std::string path = dir.path("anim.flc");
    WriteFileBytes(path, AnimationFile());
    // The sink is not cleared between the two loads, so its rows add up: three of page 3, then
    // three of page 7.
    Bytes bothPages = ModelPage(3);
    const Bytes seven = ModelPage(7);
    bothPages.insert(bothPages.end(), seven.begin(), seven.end());
    constexpr Result kWrongPicture = 0x5EAD;  // success with a wrong picture
    FailureSweep(
        [&] {
            // Each run starts with a new holder and state, so a failed run leaves nothing behind
            // for the next one.
            HolderBox box;
            FileInfoRecord info{};
            // The injected failure may strike in fltInfo, before any load. Such a run is marked
            // and set aside, after freeing a state that was already made.
            if (InfoOnFile(path, &info, &box.holder) != RESULT_SUCCESS) {
                if (box.state() != nullptr) fltFreeData(box.state(), 0);
                return kFixtureFailed;
            }
            BitmapRecord bitmap{};
            RowSink sink;
            sink.width = kWidth;
            LoadRequest request = MakeLoadRequest(path.c_str(), &bitmap, &sink, &box.holder, 3);
            Result r = fltLoad(&request);
            if (r == RESULT_SUCCESS) {
                // Goes on from the three frames applied, so this load covers the forward path with
                // four more deltas.
                request.pageNumber = 7;
                r = fltLoad(&request);
            }
            // A load that reports success in spite of a failed call must still have delivered the
            // right rows.
            if (r == RESULT_SUCCESS && sink.Picture() != bothPages) r = kWrongPicture;
            // Reached after failed loads as well, since the state stays with the holder and would
            // otherwise count as left allocated.
            fltFreeData(box.state(), 0);
            return r;
        },
        [](KernelService service, int32_t n, Result result) {
            if (result == kFixtureFailed) return;
            // The expected code depends on which service failed and not on which of its calls it
            // was.
            EXPECT_EQ(result, CodeForFailure(service, kLoadFailures))
                << "service " << service << " call " << n;
        });
}

}  // namespace
}  // namespace flictest
