#include "gfx/TextFit.h"

#include "gfx/RecordingSurface.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvell::gfx {
namespace {

// In the recording model at 96 dpi a font of t tenths is (96 t + 360) / 720 pixels high and a
// Chinese character as wide: 13 pixels at 100 tenths, 10 at 78, 11 at 79, 8 at the floor of 60.
TEST(TextInBox, KeepsShrinksThenClips) {
    struct Case {
        const char* why;
        std::string text;
        Rect box;
        bool centred;
        int tenths;
        Point at;                 // the text's top-left
        std::optional<Rect> clip; // only for a text that does not fit at the floor
    };
    const Case cases[] = {
        {"fits", "测试测试", {0, 0, 60, 20}, false, 100, {0, 0}, {}},
        {"shrinks to the widest that fits", "测试测试", {0, 0, 40, 20}, false, 78, {0, 0}, {}},
        {"shrinks to the tallest that fits", "AB", {0, 0, 60, 9}, false, 71, {0, 0}, {}},
        {"clipped at the floor", "测试测试", {0, 0, 20, 20}, false, 60, {0, 0}, Rect{0, 0, 20, 20}},
        {"centred, fits", "测试", {10, 0, 50, 20}, true, 100, {17, 0}, {}},
        {"centred, too wide: starts at the box",
         "测试测试",
         {10, 0, 30, 20},
         true,
         60,
         {10, 0},
         Rect{10, 0, 30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingSurface s({100, 100}, 96);
        s.SetFont({100, "宋体"});
        DrawTextInBox(s, c.text, c.box, [&](Size extent) {
            return Point{c.centred ? c.box.left + (c.box.Width() - extent.width) / 2 : c.box.left,
                         c.box.top};
        });
        const auto texts = s.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.text);
        EXPECT_EQ(texts[0].font, (Font{c.tenths, "宋体"}));
        EXPECT_EQ(texts[0].topLeft, c.at);
        EXPECT_EQ(texts[0].clip, c.clip);
        EXPECT_EQ(s.GetFont(), (Font{100, "宋体"})); // the caller's font is kept
    }
}

TEST(TextInBox, NothingInABoxWithoutRoom) {
    RecordingSurface s({100, 100}, 96);
    s.SetFont({100, "宋体"});
    DrawTextInBox(s, "测试", {30, 0, 30, 20}, [](Size) { return Point{30, 0}; });
    DrawTextInBox(s, "测试", {0, 0, 40, 20}, [](Size) { return Point{45, 0}; });
    EXPECT_TRUE(s.Texts().empty());
}

} // namespace
} // namespace tarvell::gfx
