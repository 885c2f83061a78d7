// The animated picture: the GIF walk over whole and damaged files, the frame waits, still
// pictures (one-frame GIF, BMP, JPEG) and their sizes, the paint rect, disposal methods 2 and 3
// on pixels, the animation thread's timing, Stop and UnLoad while playing, and the ways a file
// is found (relative paths, resources, memory blocks). The picture goes to
// <build>/artifacts/gif_frames.png.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/layout/gif_picture.h"
#include "controls/tests/widget_host.h"
#include "platform/afx/resource_scope.h"
#include "platform/controls/resources.h"
#include "platform/sys/path.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/image_files.h"
#include "tests/support/install_tree.h"

namespace {

using qvctest::PixelAt;
using qvtest::GifFile;
using qvtest::GifFlat;
using qvtest::GifImage;

// COLORREF keeps red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. PixelAt results
// are compared with these values directly.
constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;
// Frames name their colours by position in this table: 0 red, 1 green, 2 blue, 3 white. Its four
// entries take 12 bytes in the file, a number the header size check below depends on.
const std::vector<uint32_t> kGifPalette = {kRed, kGreen, kBlue, kWhite};

// Three full-size frames red, green, blue with delays 3, 10 and 25.
std::string ThreeFrames() {
    return GifFile(16, 12, kGifPalette, {GifFlat(0, 0, 16, 12, 0, 3), GifFlat(0, 0, 16, 12, 1, 10), GifFlat(0, 0, 16, 12, 2, 25)});
}

// A green picture; a blue square over it that leaves (disposal 3) with its top-left corner
// transparent; a red square that is cleared (disposal 2); a white corner that stays. `scale`
// enlarges everything for the picture under artifacts/.
std::string DisposalFrames(int scale = 1) {
    // With s = 1 the squares are 10 x 10 at (5, 5) in a 20 x 20 picture; with s = 3 they are 30 x
    // 30 at (15, 15) in a 60 x 60 one. The pixel checks in the tests are worked out from these
    // places.
    const int s = scale;
    GifImage blue = GifFlat(5 * s, 5 * s, 10 * s, 10 * s, 2, 10, 3);
    // The indexes lie row by row with 10 * s to a row, so this marks an s x s block at the
    // square's top-left. Index 3 is transparent in this frame alone; the last frame uses the same
    // index to paint real white.
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x)
            blue.indexes[static_cast<size_t>(y * 10 * s + x)] = 3;
    blue.transparent = 3;
    return GifFile(20 * s, 20 * s, kGifPalette,
                   {GifFlat(0, 0, 20 * s, 20 * s, 1, 10, 0), blue, GifFlat(5 * s, 5 * s, 10 * s, 10 * s, 0, 10, 2),
                    GifFlat(0, 0, 4 * s, 4 * s, 3, 10, 1)});
}

// For an empty string the vector may give a null data pointer, so a function handed data() and
// size() has to cope with null and 0 together.
std::vector<BYTE> Exact(const std::string& s) {
    return std::vector<BYTE>(s.begin(), s.end());
}

// Walks a copy of exactly the file's size, so that reading past its end is caught.
bool Walk(const std::string& file, CSGifPicture::GifLayout* layout) {
    // A std::string has a zero byte after its text, so an overrun by one would go unnoticed there.
    // A heap block of the exact size lets a memory checker see it. An empty file still gets a
    // block of one byte, but the walk is told its size is 0.
    auto copy = std::make_unique<BYTE[]>(file.size() ? file.size() : 1);
    if (!file.empty())
        std::memcpy(copy.get(), file.data(), file.size());
    return CSGifPicture::WalkGif(copy.get(), file.size(), layout);
}

TEST(GifWalk, FramesDelaysAndDisposals) {
    CSGifPicture::GifLayout layout;
    ASSERT_TRUE(Walk(ThreeFrames(), &layout));
    EXPECT_EQ(layout.width, 16);
    EXPECT_EQ(layout.height, 12);
    // The signature and version take 6 bytes and the screen descriptor 7, which makes 13; four
    // palette colours of 3 bytes add 12. The header therefore ends at 25, before the looping
    // extension.
    EXPECT_EQ(layout.header_size, 13u + 12u);
    ASSERT_EQ(layout.frames.size(), 3u);
    const UINT delays[] = {3, 10, 25};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(layout.frames[i].has_control);
        EXPECT_EQ(layout.frames[i].delay, delays[i]);
        EXPECT_EQ(layout.frames[i].width, 16);
    }
    const std::string file = ThreeFrames();
    // The first frame starts at its control extension, after the looping extension.
    EXPECT_EQ(static_cast<unsigned char>(file[layout.frames[0].begin]), 0x21);
    EXPECT_EQ(static_cast<unsigned char>(file[layout.frames[0].begin + 1]), 0xF9);
    // Frames lie back to back: one frame's end is one past its last byte and also the next one's
    // begin. FrameFile relies on these bounds to cut a frame out whole.
    EXPECT_EQ(layout.frames[0].end, layout.frames[1].begin);
    EXPECT_EQ(layout.frames[2].end, file.size() - 1);  // the trailer follows

    // The layout still holds the three frames of the walk above. Finding exactly 4 afterwards
    // shows that a walk replaces the old list and does not add to it.
    ASSERT_TRUE(Walk(DisposalFrames(), &layout));
    ASSERT_EQ(layout.frames.size(), 4u);
    const UINT disposals[] = {0, 3, 2, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(layout.frames[i].disposal, disposals[i]) << i;
    EXPECT_EQ(layout.frames[1].left, 5);
    EXPECT_EQ(layout.frames[1].top, 5);
    EXPECT_EQ(layout.frames[1].height, 10);

    // Without a control extension: the frame starts at its image, with the all-ones delay; a
    // comment before the control extension is passed over, one after it belongs to the frame.
    GifImage bare = GifFlat(0, 0, 4, 4, 1);
    bare.control = false;
    bare.comment = "no control";
    GifImage commented = GifFlat(0, 0, 4, 4, 2, 7, 2);
    const std::string mixed = GifFile(4, 4, kGifPalette, {bare, commented});
    // Both ways for a frame to begin are met in one file: the first at its image separator 0x2C,
    // the second at its control extension. A missing control must not borrow a delay or disposal
    // from a neighbour, hence the separate 0 and 7.
    ASSERT_TRUE(Walk(mixed, &layout));
    ASSERT_EQ(layout.frames.size(), 2u);
    EXPECT_FALSE(layout.frames[0].has_control);
    EXPECT_EQ(layout.frames[0].delay, CSGifPicture::kNoControlDelay);
    EXPECT_EQ(layout.frames[0].disposal, 0u);
    EXPECT_EQ(mixed[layout.frames[0].begin], '\x2C');
    EXPECT_EQ(layout.frames[1].delay, 7u);
}

TEST(GifWalk, DamagedFilesStopTheWalkInsideTheData) {
    const std::string three = ThreeFrames();
    CSGifPicture::GifLayout full;
    ASSERT_TRUE(Walk(three, &full));
    std::string big_table = three;
    // Byte 10 holds the screen flags. In 0x87 the top bit says a colour table follows and the low
    // three bits are 7, so the table has 2^(7+1) = 256 entries of 3 bytes, 768 in all.
    big_table[10] = static_cast<char>(0x87);  // a 768-byte table in a file shorter than that
    std::string no_trailer = three.substr(0, three.size() - 1);
    std::string unknown_block = three;
    // The byte that should open the second frame becomes one that starts no known block. The walk
    // has one whole frame by then and must keep it.
    unknown_block[full.frames[1].begin] = '\x55';
    std::string double_control = three;
    // A control extension is 8 bytes long: introducer, label, size, four data bytes and
    // terminator. Copying it in front of itself puts two in a row before the second image, which
    // ends the walk with just the first frame kept.
    double_control.insert(full.frames[1].begin, three.substr(full.frames[1].begin, 8));
    struct DamageCase {
        const char* name;
        std::string file;
        bool walks;
        size_t frames;
    } cases[] = {
        {"empty", "", false, 0},
        {"under 13 bytes", three.substr(0, 12), false, 0},
        {"header only", three.substr(0, 13), false, 0},
        {"not a gif", "PNG" + three.substr(3), false, 0},
        {"colour table larger than the file", big_table, false, 0},
        {"cut in the colour table", three.substr(0, 20), false, 0},
        {"cut in the looping extension", three.substr(0, 30), false, 0},
        {"cut in the first control extension", three.substr(0, full.frames[0].begin + 5), false, 0},
        {"cut in the first image's sub-blocks", three.substr(0, full.frames[0].end - 3), false, 0},
        {"cut before the first terminator", three.substr(0, full.frames[0].end - 1), false, 0},
        {"cut in the second image", three.substr(0, full.frames[1].end - 2), true, 1},
        {"cut in the third descriptor", three.substr(0, full.frames[2].begin + 12), true, 2},
        {"no trailer", no_trailer, true, 3},
        {"unrecognised block", unknown_block, true, 1},
        {"two control extensions", double_control, true, 1},
    };
    // The rule behind the table: a walk succeeds when at least one whole frame was read before the
    // damage, and the frame that was cut is dropped. Cut in the second image it answers true with
    // 1 frame; cut in the first, false with 0.
    for (const DamageCase& c : cases) {
        // A fresh layout for each case keeps the frame count from being left over from the case
        // before.
        CSGifPicture::GifLayout layout;
        EXPECT_EQ(Walk(c.file, &layout), c.walks) << c.name;
        EXPECT_EQ(layout.frames.size(), c.frames) << c.name;
        for (const auto& f : layout.frames)
            EXPECT_LE(f.end, c.file.size()) << c.name;
    }
    // A sub-block that claims more than is left.
    std::string claims = GifFile(4, 4, kGifPalette, {GifFlat(0, 0, 4, 4, 1)});
    CSGifPicture::GifLayout one;
    ASSERT_TRUE(Walk(claims, &one));
    // From the frame's begin, 8 bytes are the control extension, 10 the image descriptor and 1 the
    // LZW code size, so offset 19 is the first sub-block's length. The value 0xFF claims 255
    // bytes, far more than this 4 x 4 picture has left, and its single frame is lost.
    claims[one.frames[0].begin + 8 + 11] = '\xFF';  // the first data sub-block's size
    EXPECT_FALSE(Walk(claims, &one));
}

TEST(GifWalk, FrameFileAndWaits) {
    const std::string three = ThreeFrames();
    CSGifPicture::GifLayout layout;
    ASSERT_TRUE(Walk(three, &layout));
    const auto data = Exact(three);
    // A frame becomes a GIF of its own: the shared header with its colour table, the frame's bytes
    // from begin to end, and the trailer 0x3B. The comparison below leaves off one byte at the end
    // for that trailer.
    const std::string frame = CSGifPicture::FrameFile(data.data(), layout, layout.frames[1]);
    EXPECT_EQ(frame.substr(0, layout.header_size), three.substr(0, layout.header_size));
    EXPECT_EQ(frame.substr(layout.header_size, frame.size() - layout.header_size - 1),
              three.substr(layout.frames[1].begin, layout.frames[1].end - layout.frames[1].begin));
    EXPECT_EQ(frame.back(), '\x3B');

    // GIF delays count hundredths of a second, so 25 gives 250 ms and 0xFFFF gives 655350 ms.
    // Delays under 5 are raised to 100 ms, which is why 4 waits longer than 5. The all-ones mark
    // also has to give 100 and must not be multiplied like a real delay.
    struct WaitCase {
        UINT delay;
        UINT ms;
    } waits[] = {{0, 100}, {3, 100}, {4, 100}, {5, 50}, {10, 100}, {25, 250}, {0xFFFF, 655350},
                 {CSGifPicture::kNoControlDelay, 100}};
    for (const WaitCase& w : waits)
        EXPECT_EQ(CSGifPicture::FrameWaitMs(w.delay), w.ms) << w.delay;
}

TEST(GifWalk, MetafilesAreRecognised) {
    // An enhanced metafile has " EMF" at bytes 40 to 43, so 44 bytes is the shortest start that
    // can be recognised. The case with 43 bytes cuts the last letter and must answer false.
    std::string emf(44, '\0');
    emf[0] = 1;
    std::memcpy(emf.data() + 40, " EMF", 4);
    // The binary cases pass their length to std::string because a plain literal would end at its
    // first zero byte, leaving one byte of a case that starts with 01 00.
    struct MetaCase {
        std::string bytes;
        bool metafile;
    } cases[] = {
        {std::string("\xD7\xCD\xC6\x9A\x00\x00", 6), true},
        {std::string("\x01\x00\x09\x00\x00\x03", 6), true},
        {std::string("\x02\x00\x09\x00\x00\x03", 6), true},
        {emf, true},
        {emf.substr(0, 43), false},
        {qvtest::BmpFile(2, 2, [](int, int) { return 0u; }), false},
        {qvtest::JpegFile(8, 8, 10), false},
        {"", false},
    };
    for (const MetaCase& c : cases) {
        const auto data = Exact(c.bytes);
        EXPECT_EQ(CSGifPicture::IsMetafile(data.data(), data.size()), c.metafile) << c.bytes.size();
    }
}

// Opens the thread's steps and the frame index.
class TestPicture : public CSGifPicture {
public:
    using CSGifPicture::DisposeCurrentFrame;
    using CSGifPicture::GetCurrentFrame;
    using CSGifPicture::NextFrame;
    using CSGifPicture::ShowCurrentFrame;
};

// Gives each test a host window, a temporary folder and a message loop that the test runs by hand.
// Nothing is repainted until driver.RunUntilIdle is called, so the tests call it before they read
// pixels.
class GifPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateHost(400, 200));
        driver.RunUntilIdle();
    }
    // The pictures go before their parent. A test may end with an animation still playing, and
    // destroying its window is what stops it; the last run of the loop then handles what is still
    // queued while all objects exist.
    void TearDown() override {
        for (auto& p : pictures)
            p->DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    TestPicture& MakePicture(int x = 10, int y = 10) {
        // Held by pointer so that the reference returned here stays good when the vector grows for
        // a later picture.
        pictures.push_back(std::make_unique<TestPicture>());
        TestPicture& p = *pictures.back();
        // The ASSERT macros return from a function without a value and cannot be used here, so a
        // failed Create is recorded and the test goes on.
        EXPECT_TRUE(p.Create("", WS_CHILD | WS_VISIBLE, CRect(x, y, x + 50, y + 50), &host, 100));
        return p;
    }
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = folder.path(name);
        qvtest::WriteFile(path, bytes);
        return path;
    }
    CRect WindowSize(CWnd& w) {
        CRect r;
        w.GetClientRect(&r);
        return r;
    }
    // Runs the loop until the picture shows `color` at (x, y) or `ms` of real time pass; the
    // time it took, or -1.
    int WaitForColor(CWnd& w, int x, int y, COLORREF color, uint32_t ms) {
        const uint32_t start = GetTickCount();
        // The unsigned difference stays right when the tick count wraps round to zero during the
        // wait.
        while (GetTickCount() - start < ms) {
            driver.RunUntilIdle();
            if (PixelAt(w, x, y) == color)
                return static_cast<int>(GetTickCount() - start);
            // Gives the animation thread time to run between two looks at the pixel; without it
            // the loop would spin on one core.
            Sleep(2);
        }
        return -1;
    }

    qvtest::TempFolder folder{"qv-gif"};
    qvctest::CRecordingHost host;
    std::vector<std::unique_ptr<TestPicture>> pictures;
    qvp::HeadlessDriver driver;
};

TEST_F(GifPictureTest, OneFrameGifIsShownStillWithoutAThread) {
    TestPicture& p = MakePicture();
    ASSERT_TRUE(p.Load(File("one.gif", GifFile(30, 20, kGifPalette, {GifFlat(0, 0, 30, 20, 2, 10)})).c_str()));
    EXPECT_TRUE(p.IsGIF());
    EXPECT_FALSE(p.IsAnimatedGIF());
    // The count is of frames to animate, so a GIF with a single picture gives 0 and not 1. Draw
    // answers TRUE for such a still and starts no thread.
    EXPECT_EQ(p.GetFrameCount(), 0);
    EXPECT_EQ(p.GetSize().cx, 30);
    EXPECT_EQ(p.GetSize().cy, 20);
    EXPECT_EQ(WindowSize(p), CRect(0, 0, 30, 20));  // the window takes the picture's size
    EXPECT_EQ(p.GetBkColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(p.Draw());
    EXPECT_FALSE(p.IsPlaying());
    driver.RunUntilIdle();
    EXPECT_EQ(PixelAt(p, 0, 0), kBlue);
    EXPECT_EQ(PixelAt(p, 29, 19), kBlue);
}

TEST_F(GifPictureTest, BmpAndJpegLoadStillWithTheirSizes) {
    struct StillCase {
        const char* name;
        std::string bytes;
        int width, height;
        // Grey 200 is 0xC8 in all three channels, hence 0xC8C8C8 for the JPEG.
        COLORREF corner;
    } cases[] = {
        {"p.bmp", qvtest::BmpFile(37, 21, [](int x, int) { return x < 10 ? 0x00FF00u : 0x0000FFu; }), 37, 21, kGreen},
        {"p.jpg", qvtest::JpegFile(45, 17, 200), 45, 17, 0xC8C8C8},
    };
    int x = 10;
    for (const StillCase& c : cases) {
        TestPicture& p = MakePicture(x);
        // A step of 60 keeps the controls apart after loading: the first starts at 10 and grows to
        // 37 wide, ending at 47, and the second starts at 70.
        x += 60;
        ASSERT_TRUE(p.Load(File(c.name, c.bytes).c_str())) << c.name;
        EXPECT_FALSE(p.IsGIF());
        EXPECT_EQ(p.GetSize().cx, c.width) << c.name;
        EXPECT_EQ(p.GetSize().cy, c.height) << c.name;
        EXPECT_TRUE(p.Draw());
        driver.RunUntilIdle();
        EXPECT_EQ(PixelAt(p, 0, 0), c.corner) << c.name;
    }
}

TEST_F(GifPictureTest, PaintRectShowsItsAreaAtTheTopLeft) {
    TestPicture& p = MakePicture();
    // Gives all pixels different colours, so a wrong offset cannot pass by chance. The largest
    // values are 79 * 3 = 237 and 59 * 4 = 236, so neither channel wraps past 255.
    auto shade = [](int x, int y) { return static_cast<uint32_t>(RGB(x * 3, y * 4, 90)); };
    ASSERT_TRUE(p.Load(File("grad.bmp", qvtest::BmpFile(80, 60, shade)).c_str()));
    // The rect is 50 x 30, counted in picture pixels. Its corner (10, 10) moves to the window's
    // (0, 0), so window pixel (49, 29) shows picture pixel (59, 39).
    RECT r{10, 10, 60, 40};
    p.SetPaintRect(&r);
    RECT back{};
    ASSERT_TRUE(p.GetPaintRect(&back));
    EXPECT_EQ(CRect(back), CRect(r));
    ASSERT_TRUE(p.Draw());
    driver.RunUntilIdle();
    EXPECT_EQ(PixelAt(p, 0, 0), shade(10, 10));
    EXPECT_EQ(PixelAt(p, 49, 29), shade(59, 39));
    EXPECT_EQ(PixelAt(p, 20, 5), shade(30, 15));
    // An empty rect drops the restriction: the whole 80 x 60 picture is shown again from its own
    // top-left corner.
    RECT none{};
    p.SetPaintRect(&none);
    p.Invalidate(FALSE);
    driver.RunUntilIdle();
    EXPECT_EQ(PixelAt(p, 0, 0), shade(0, 0));
    EXPECT_EQ(PixelAt(p, 79, 59), shade(79, 59));
}

// Takes the thread's steps by hand in the order show, dispose, next, so that each stage can be
// checked with no timing involved.
TEST_F(GifPictureTest, DisposalMethodsOnPixels) {
    TestPicture& p = MakePicture();
    ASSERT_TRUE(p.Load(File("dispose.gif", DisposalFrames()).c_str()));
    ASSERT_EQ(p.GetFrameCount(), 4);
    constexpr COLORREF back = 0x336699;
    p.SetBkColor(back);
    // Repaints before reading, so a check sees the result of the latest step and not the pixels of
    // an earlier paint.
    auto at = [&](int x, int y) {
        p.Invalidate(FALSE);
        driver.RunUntilIdle();
        return PixelAt(p, x, y);
    };
    ASSERT_TRUE(p.ShowCurrentFrame());  // green all over
    EXPECT_EQ(at(10, 10), kGreen);
    p.DisposeCurrentFrame();  // 0: left as it is
    p.NextFrame();
    ASSERT_TRUE(p.ShowCurrentFrame());  // blue square, its transparent corner shows green
    EXPECT_EQ(at(10, 10), kBlue);
    EXPECT_EQ(at(5, 5), kGreen);
    EXPECT_EQ(at(6, 5), kBlue);
    EXPECT_EQ(at(4, 10), kGreen);
    p.DisposeCurrentFrame();  // 3: the green under it comes back
    EXPECT_EQ(at(10, 10), kGreen);
    EXPECT_EQ(at(14, 14), kGreen);
    p.NextFrame();
    ASSERT_TRUE(p.ShowCurrentFrame());  // red square
    EXPECT_EQ(at(10, 10), kRed);
    p.DisposeCurrentFrame();  // 2: cleared to the background colour
    EXPECT_EQ(at(10, 10), back);
    EXPECT_EQ(at(5, 5), back);
    // The cleared square covers 5 to 14 both ways. Pixels (4, 4) and (15, 15) lie just outside it
    // and must keep the first frame's green.
    EXPECT_EQ(at(4, 4), kGreen);
    EXPECT_EQ(at(15, 15), kGreen);
    p.NextFrame();
    ASSERT_TRUE(p.ShowCurrentFrame());  // white corner, over what is there
    EXPECT_EQ(at(0, 0), kWhite);
    EXPECT_EQ(at(10, 10), back);
    EXPECT_EQ(p.GetCurrentFrame(), 3u);
    p.NextFrame();  // round again: the whole picture in the background colour
    EXPECT_EQ(p.GetCurrentFrame(), 0u);
    // Frame 0 is passed over in this round without being shown, so no green is laid down. The blue
    // frame then lands on bare background, which is why (0, 0) has the background colour.
    p.DisposeCurrentFrame();
    p.NextFrame();
    ASSERT_TRUE(p.ShowCurrentFrame());
    EXPECT_EQ(at(0, 0), back);
    EXPECT_EQ(at(10, 10), kBlue);
}

TEST_F(GifPictureTest, FramesPictureShowsEachStage) {
    const std::string path = File("stages.gif", DisposalFrames(3));
    // Picture k: the frames before it shown and disposed as the thread does, then frame k (the
    // last one: round again, past the green frame, to the blue square).
    for (int stage = 0; stage < 5; ++stage) {
        TestPicture& p = MakePicture(10 + stage * 75, 10);
        ASSERT_TRUE(p.Load(path.c_str()));
        p.SetBkColor(0x336699);
        // The fifth picture takes 5 steps, through frames 0, 1, 2, 3 and 0 again, which leaves
        // frame 1 to be shown. It covers a full round and the clearing at its start.
        for (int k = 0; k < (stage < 4 ? stage : 5); ++k) {
            p.ShowCurrentFrame();
            p.DisposeCurrentFrame();
            p.NextFrame();
        }
        p.ShowCurrentFrame();
        p.Invalidate(FALSE);
    }
    driver.RunUntilIdle();
    // At scale 3 the white corner covers 0 to 11 and the square 15 to 44, so (1, 1) lies in the
    // one and (30, 30) in the other.
    EXPECT_EQ(PixelAt(*pictures[3], 1, 1), kWhite);
    EXPECT_EQ(PixelAt(*pictures[3], 30, 30), 0x336699u);
    EXPECT_EQ(PixelAt(*pictures[4], 1, 1), kGreen);
    EXPECT_EQ(PixelAt(*pictures[4], 30, 30), kBlue);
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host.m_hWnd, "gif_frames.png").empty());
}

TEST_F(GifPictureTest, ThreadPlaysWithTheFrameDelays) {
    TestPicture& p = MakePicture();
    ASSERT_TRUE(p.Load(File("three.gif", ThreeFrames()).c_str()));
    ASSERT_TRUE(p.IsAnimatedGIF());
    EXPECT_EQ(p.GetFrameCount(), 3);
    // Taken before the thread starts, so the time measured can only be longer than the frame
    // waits. The checks are lower bounds, 195 for 200 ms and 445 for 450 ms; the 5 ms allow for
    // the tick count's coarse steps.
    const uint32_t start = GetTickCount();
    EXPECT_FALSE(p.Draw());  // the animation path answers FALSE
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_FALSE(p.Draw());  // already running: no second thread
    ASSERT_GE(WaitForColor(p, 8, 6, kRed, 20000), 0);
    // Red 100 ms (delay 3), green 100 ms, blue 250 ms, then red again.
    const int blue = WaitForColor(p, 8, 6, kBlue, 20000);
    ASSERT_GE(blue, 0);
    EXPECT_GE(static_cast<int>(GetTickCount() - start), 195) << "delays 3 and 10 are 100 ms each";
    ASSERT_GE(WaitForColor(p, 8, 6, kRed, 20000), 0);
    EXPECT_GE(static_cast<int>(GetTickCount() - start), 445) << "delay 25 is 250 ms";
    p.Stop();
    EXPECT_FALSE(p.IsPlaying());
}

TEST_F(GifPictureTest, FrameWithoutControlExtensionWaitsTheDefault) {
    GifImage a = GifFlat(0, 0, 8, 8, 0), b = GifFlat(0, 0, 8, 8, 1);
    // Both frames now have the all-ones delay. Used as a wait in milliseconds that value means
    // INFINITE, so seeing green at all proves it was turned into the default wait.
    a.control = b.control = false;
    TestPicture& p = MakePicture();
    ASSERT_TRUE(p.Load(File("bare.gif", GifFile(8, 8, kGifPalette, {a, b})).c_str()));
    ASSERT_EQ(p.GetFrameCount(), 2);
    p.Draw();
    EXPECT_GE(WaitForColor(p, 3, 3, kGreen, 20000), 0) << "the first frame must not wait for ever";
    p.Stop();
}

TEST_F(GifPictureTest, StopAndUnloadWhilePlaying) {
    // Delays far longer than the bounds below: each Stop must end the wait, not sit it out, and a
    // loaded machine still ends it well inside them.
    const std::string slow = GifFile(10, 10, kGifPalette, {GifFlat(0, 0, 10, 10, 0, 60000), GifFlat(0, 0, 10, 10, 1, 60000)});
    TestPicture& p = MakePicture();
    ASSERT_TRUE(p.Load(File("slow.gif", slow).c_str()));
    // Three rounds show that Stop leaves the picture loaded and that a later Draw can start a new
    // thread on it.
    for (int round = 0; round < 3; ++round) {
        p.Draw();
        EXPECT_TRUE(p.IsPlaying());
        ASSERT_GE(WaitForColor(p, 5, 5, kRed, 20000), 0);
        const uint32_t before = GetTickCount();
        p.Stop();
        EXPECT_LT(GetTickCount() - before, 20000u);
        EXPECT_FALSE(p.IsPlaying());
        EXPECT_TRUE(p.IsAnimatedGIF());  // still loaded
    }
    p.Draw();
    const uint32_t before = GetTickCount();
    // UnLoad has to end the thread before the frames go. Afterwards the control is as before its
    // first load: no size, a white background colour and a Draw that refuses.
    p.UnLoad();
    EXPECT_LT(GetTickCount() - before, 20000u);
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_FALSE(p.IsGIF());
    EXPECT_EQ(p.GetSize().cx, 0);
    EXPECT_EQ(p.GetBkColor(), 0xFFFFFFu);
    EXPECT_FALSE(p.Draw());

    // A new load while playing, then the window destroyed while playing.
    ASSERT_TRUE(p.Load(File("slow2.gif", slow).c_str()));
    p.Draw();
    // Loading over a playing picture stops the old animation and does not start the new one; that
    // takes another Draw.
    ASSERT_TRUE(p.Load(File("three.gif", ThreeFrames()).c_str()));
    EXPECT_FALSE(p.IsPlaying());
    p.Draw();
    EXPECT_TRUE(p.IsPlaying());
    // TearDown calls DestroyWindow on this picture a second time, so a repeated call has to be
    // harmless too.
    p.DestroyWindow();
    EXPECT_FALSE(p.IsPlaying());
    driver.RunUntilIdle();
}

TEST_F(GifPictureTest, DamagedAndUnknownFilesAreRefusedAndLeaveTheControlEmpty) {
    const std::string three = ThreeFrames();
    CSGifPicture::GifLayout layout;
    ASSERT_TRUE(Walk(three, &layout));
    std::string big_table = three;
    big_table[10] = static_cast<char>(0x87);
    std::string emf(60, '\0');
    emf[0] = 1;
    std::memcpy(emf.data() + 40, " EMF", 4);
    const std::string one = GifFile(8, 8, kGifPalette, {GifFlat(0, 0, 8, 8, 1)});
    struct RefuseCase {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"under 13 bytes", "GIF89a\x08\x00\x08\x00"},
        {"colour table larger than the file", big_table},
        {"one frame cut in its sub-blocks", one.substr(0, one.size() - 4)},
        {"text", "not a picture at all"},
        {"metafile", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(40, '\0')},
        {"enhanced metafile", emf},
        {"bmp cut short", qvtest::BmpFile(10, 10, [](int, int) { return 0u; }).substr(0, 30)},
    };
    TestPicture& p = MakePicture();
    for (const RefuseCase& c : cases) {
        // A good picture is loaded first in each round, so the checks show that a refused file
        // also removes the old picture. A failed Load does not fall back to what was there.
        ASSERT_TRUE(p.Load(File("good.gif", three).c_str()));
        EXPECT_FALSE(p.Load(File("bad.bin", c.bytes).c_str())) << c.name;
        EXPECT_FALSE(p.IsGIF()) << c.name;
        EXPECT_EQ(p.GetSize().cx, 0) << c.name;
        EXPECT_FALSE(p.Draw()) << c.name;
    }
    EXPECT_FALSE(p.Load(folder.path("missing.gif").c_str()));
    // The cast picks the file name version of Load; a bare nullptr could also match other
    // overloads.
    EXPECT_FALSE(p.Load(static_cast<const char*>(nullptr)));

    // A file cut in its third frame plays the two before it.
    ASSERT_TRUE(p.Load(File("cut.gif", three.substr(0, layout.frames[2].begin + 12)).c_str()));
    EXPECT_EQ(p.GetFrameCount(), 2);
}

TEST_F(GifPictureTest, FilesFromTheProgramFolderResourcesAndMemoryBlocks) {
    TestPicture& p = MakePicture();
    const std::string bmp = qvtest::BmpFile(12, 9, [](int, int) { return 0x00FF00u; });
    std::filesystem::create_directories(folder.path("root/Bin"));
    qvtest::WriteFile(folder.path("root/Sys/logo.bmp"), bmp);
    // A relative path is taken from the program's folder and not from the current directory:
    // root/Bin with ..\Sys\logo.bmp leads to root/Sys/logo.bmp.
    qvp::SetProgramDirForTests(folder.path("root/Bin"));
    const BOOL relative = p.Load("..\\Sys\\logo.bmp");
    qvp::SetProgramDirForTests("");
    EXPECT_TRUE(relative);
    EXPECT_EQ(p.GetSize().cx, 12);

    const HINSTANCE library = reinterpret_cast<HINSTANCE>(0x39B1);
    qvp::RegisterResourceImage(library, "GIF", 4242, ThreeFrames());
    // Registering supplies the bytes, and adding the library puts it among those searched when no
    // resource module is current. Nothing is registered under 4243 yet, so that load fails.
    qvp::AddResourceLibrary(library);
    EXPECT_TRUE(p.Load(MAKEINTRESOURCE(4242), "GIF"));
    EXPECT_EQ(p.GetFrameCount(), 3);
    EXPECT_FALSE(p.Load(MAKEINTRESOURCE(4243), "GIF"));
    {
        // Another library is the current resource module: only it is asked.
        const HINSTANCE other = reinterpret_cast<HINSTANCE>(0x39B2);
        qvp::RegisterResourceImage(other, "GIF", 4243, ThreeFrames());
        qvp::ResourceScope current(other);
        EXPECT_FALSE(p.Load(MAKEINTRESOURCE(4242), "GIF"));
        EXPECT_TRUE(p.Load(MAKEINTRESOURCE(4243), "GIF"));
        // The inner scope takes over from the outer one until the brace, so 4242 is found again
        // although the other library was current a moment ago.
        qvp::ResourceScope back(library);
        EXPECT_TRUE(p.Load(MAKEINTRESOURCE(4242), "GIF"));
        EXPECT_EQ(p.GetFrameCount(), 3);
        qvp::UnregisterResources(other);
    }
    qvp::RemoveResourceLibrary(library);
    qvp::UnregisterResources(library);

    // A size larger than the block is held to the block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bmp.size());
    std::memcpy(GlobalLock(block), bmp.data(), bmp.size());
    GlobalUnlock(block);
    EXPECT_TRUE(p.Load(block, static_cast<DWORD>(bmp.size() + 4096)));
    EXPECT_EQ(p.GetSize().cy, 9);
    EXPECT_FALSE(p.Load(block, 10));  // too short to be a picture
    // Locking the block after a successful and a failed Load shows that neither of them freed it;
    // the test frees it itself.
    EXPECT_NE(GlobalLock(block), nullptr) << "the block stays the caller's";
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST_F(GifPictureTest, BackgroundColourOnlyAfterALoad) {
    TestPicture& p = MakePicture();
    p.SetBkColor(0x123456);
    EXPECT_EQ(p.GetBkColor(), 0xFFFFFFu);
    ASSERT_TRUE(p.Load(File("b.bmp", qvtest::BmpFile(10, 10, [](int, int) { return 0u; })).c_str()));
    p.SetBkColor(0x123456);
    EXPECT_EQ(p.GetBkColor(), 0x123456u);
    p.Invalidate(FALSE);
    driver.RunUntilIdle();
    // The bitmap is all black and Draw was not called, so seeing the background colour here proves
    // that loading alone does not show the picture.
    EXPECT_EQ(PixelAt(p, 5, 5), 0x123456u);  // filled, the picture not drawn yet
}

}  // namespace
