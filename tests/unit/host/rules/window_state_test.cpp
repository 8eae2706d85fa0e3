/*
 * Tests the window-state rules. parse_window_state and serialize_window_state turn a
 * WindowStateRecord, keyed by window name, into text and back. remembered clears the properties a
 * WindowStateSet leaves out. fit_to_monitors adjusts a minimum size, a size and an optional
 * position to the monitors' work areas. Parsing is checked for a lossless round trip, for
 * rejecting the whole text when it is not one JSON object, and for dropping single bad entries,
 * while fit_to_monitors runs as a parameterised test over two tables: first starts without a
 * position, and remembered places with one.
 */
#include "host/rules/window_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

namespace kx::host {
namespace {

// Covers both optional fields present and absent, a negative x, and each flag true in one entry
// and false in the other, so a field dropped by either side breaks the equality.
TEST(WindowStateFile, RoundTripsEveryField) {
  WindowStateRecord record;
  record["main"] = WindowGeometry{Size{1400, 900}, Point{-1200, 35}, true, false};
  record["other"] = WindowGeometry{std::nullopt, std::nullopt, false, true};
  EXPECT_EQ(parse_window_state(serialize_window_state(record)), record);
}

TEST(WindowStateFile, ReadsTheWrittenForm) {
  // Pins the key names of the stored form: width and height for the size, x and y for the
  // position, and two boolean flags, all inside an object keyed by window name.
  const auto record = parse_window_state(
      R"({"main":{"width":1360,"height":860,"x":40,"y":30,"maximized":true,"fullscreen":false}})");
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record.at("main"), (WindowGeometry{Size{1360, 860}, Point{40, 30}, true, false}));
}

// Any text that is not a single JSON object yields an empty record rather than an error: empty or
// blank input, an unclosed brace, an array, null, a number, a string, an object followed by more
// text, and stray bytes before the object.
TEST(WindowStateFile, UnusableTextIsAnEmptyRecord) {
  for (const char* text : {"", "   ", "{", "not json", "[]", "null", "42", "\"main\"",
                           "{\"main\":{\"width\":1}} trailing", "\xff\xfe{}"}) {
    EXPECT_TRUE(parse_window_state(text).empty()) << text;
  }
}

// Each rejected entry breaks one rule: the value must be an object, numbers must be integers
// rather than text or fractions, width needs height and x needs y, width must be above zero,
// coordinates must fit the integer range, and flags must be booleans. The one good entry survives
// among them.
TEST(WindowStateFile, LeavesOutEntriesWithBadValuesButKeepsTheRest) {
  const auto record = parse_window_state(R"({
    "good": {"width": 800, "height": 600},
    "not_object": [1, 2],
    "size_as_text": {"width": "800", "height": 600},
    "half_size": {"width": 800},
    "half_position": {"x": 3},
    "zero_width": {"width": 0, "height": 600},
    "huge": {"width": 99999999999, "height": 600},
    "negative_huge": {"x": -9999999999, "y": 0},
    "fraction": {"width": 800.5, "height": 600},
    "flag_as_number": {"maximized": 1}
  })");
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record.at("good").size, (Size{800, 600}));
  // The good entry had no x or y, so its position stays empty rather than defaulting to zero.
  EXPECT_FALSE(record.at("good").position);
}

// An empty object is still a valid entry: size and position stay empty and both flags false,
// matching a default-constructed WindowGeometry.
TEST(WindowStateFile, FlagsDefaultToFalse) {
  const auto record = parse_window_state(R"({"main":{}})");
  EXPECT_EQ(record.at("main"), WindowGeometry{});
}

TEST(WindowStateSet, KeepsOnlyTheRememberedProperties) {
  const WindowGeometry all{Size{1, 2}, Point{3, 4}, true, true};
  // A default WindowStateSet keeps every property.
  EXPECT_EQ(remembered(all, WindowStateSet{}), all);
  WindowStateSet only_size{
      .size = true, .position = false, .maximized = false, .fullscreen = false};
  // A property left out is cleared rather than kept: the position becomes empty and both flags
  // false.
  EXPECT_EQ(remembered(all, only_size), (WindowGeometry{Size{1, 2}, std::nullopt, false, false}));
}

// One row of fit_to_monitors input and output; preferred indexes work_areas and matters only when
// position is empty, and expected holds the adjusted minimum, size and position.
struct FitCase {
  const char* name;
  Size min_size;
  Size size;
  std::optional<Point> position;
  FrameExtents frame;
  std::vector<Rect> work_areas;
  std::size_t preferred;
  WindowFit expected;
};

class FitToMonitors : public ::testing::TestWithParam<FitCase> {};

// Compares the whole WindowFit, so the adjusted minimum size is checked as well as the window's
// own size and place.
TEST_P(FitToMonitors, Fits) {
  const auto& c = GetParam();
  EXPECT_EQ(fit_to_monitors(c.min_size, c.size, c.position, c.frame, c.work_areas, c.preferred),
            c.expected)
      << c.name;
}

// kMin exceeds the small work areas below, which makes the minimum shrink to fit; kSmallMin is
// used where only the position is under test, so the minimum plays no part there.
const Size kMin{1100, 700};
const Size kFirst{1360, 860};
const Size kSmallMin{200, 150};
const FrameExtents kNoFrame{};
// Adds 2 + 2 = 4 to the width and 28 + 4 = 32 to the height. On kSmall the room is 1280 - 4 = 1276
// by 720 - 32 = 688, so the size becomes 1276 x 688 and the minimum's 700 drops to 688 while its
// 1100 stays. At y 200 on kLeft the bottom would reach 200 + 860 + 32 = 1092, so y moves to 1080 -
// 892 = 188.
const FrameExtents kFrame{2, 2, 28, 4};
// A window below kMin grows to 1100 x 700 before it is placed: at 1500, 900 it would reach 2600,
// 1600, so it moves to 1920 - 1100 = 820 and 1080 - 700 = 380.
const Rect kLeft{0, 0, 1920, 1080};
// With kLeft beside it, a 1360 x 860 window at 1500, 1000 overlaps kLeft by 420 x 80 and kRight by
// 940 x 440, so it is moved into kRight: x rises to that area's left edge 1920 and y falls to 1440
// - 860 = 580.
const Rect kRight{1920, 0, 2560, 1440};
// Both the minimum and the size fall to 960 x 540, and a remembered 40, 30 moves to 0, 0 because
// the shrunk window fills the whole area.
const Rect kHalfFullHd{0, 0, 960, 540};  // 1920 x 1080 at scale 2
// A remembered 1360 x 860 at 200, 100 is first shrunk to 1280 x 720; it then fills the area, so
// the only place left is 0, 0.
const Rect kSmall{0, 0, 1280, 720};

// Cases without a position: only the sizes change and the position stays empty. The limiting area
// is work_areas[preferred], so a 1024 x 768 second monitor gives a 1024 x 700 minimum. Index 3
// with a single area still yields that area's limits, and no areas at all leave everything as
// given. A frame larger than the area still leaves a 1 x 1 size rather than zero or less.
INSTANTIATE_TEST_SUITE_P(
    FirstStart, FitToMonitors,
    ::testing::Values(
        // A screen with room for the window changes nothing.
        FitCase{"room enough", kMin, kFirst, {}, kNoFrame, {kLeft}, 0, {kMin, kFirst, {}}},
        // A small screen shrinks the minimum and the first size to its work area,
        // the frame the window manager adds included.
        FitCase{"full hd at scale 2",
                kMin,
                kFirst,
                {},
                kNoFrame,
                {kHalfFullHd},
                0,
                {{960, 540}, {960, 540}, {}}},
        FitCase{
            "1280 x 720", kMin, kFirst, {}, kNoFrame, {kSmall}, 0, {{1100, 700}, {1280, 720}, {}}},
        FitCase{"1280 x 720 with a frame",
                kMin,
                kFirst,
                {},
                kFrame,
                {kSmall},
                0,
                {{1100, 688}, {1276, 688}, {}}},
        FitCase{"a panel takes its part",
                kMin,
                kFirst,
                {},
                kNoFrame,
                {Rect{0, 32, 1280, 688}},
                0,
                {{1100, 688}, {1280, 688}, {}}},
        FitCase{"a frame larger than the screen leaves one pixel",
                kMin,
                kFirst,
                {},
                FrameExtents{700, 700, 400, 400},
                {kSmall},
                0,
                {{1, 1}, {1, 1}, {}}},
        // Without a place the window opens on the monitor the desktop prefers.
        FitCase{"on the preferred monitor",
                kMin,
                kFirst,
                {},
                kNoFrame,
                {kLeft, Rect{1920, 0, 1024, 768}},
                1,
                {{1024, 700}, {1024, 768}, {}}},
        FitCase{"a preferred monitor that is gone",
                kMin,
                kFirst,
                {},
                kNoFrame,
                {Rect{0, 0, 1024, 768}},
                3,
                {{1024, 700}, {1024, 768}, {}}},
        FitCase{"no monitors", kMin, kFirst, {}, kNoFrame, {}, 0, {kMin, kFirst, {}}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so every other
      // character becomes an underscore; the names must still differ within one instantiation
      // after this.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Cases with a remembered position. A window lying wholly within the union of the work areas keeps
// its size and place, even across two monitors or when wider than either. Otherwise it is moved
// into one area; on no area it goes to the nearest, so at 4600, 100 an 800-wide window past
// kRight's edge at 4480 lands at 4480 - 800 = 3680, and at -900, 1300 it is nearer kLeft and lands
// at 0, 1080 - 600 = 480. With no areas nothing changes.
INSTANTIATE_TEST_SUITE_P(Remembered, FitToMonitors,
                         ::testing::Values(
                             // A remembered window that lies within the work areas stays exactly.
                             FitCase{"inside",
                                     kMin,
                                     kFirst,
                                     Point{100, 100},
                                     kNoFrame,
                                     {kLeft},
                                     0,
                                     {kMin, kFirst, Point{100, 100}}},
                             FitCase{"on the second monitor",
                                     kMin,
                                     kFirst,
                                     Point{2000, 50},
                                     kNoFrame,
                                     {kLeft, kRight},
                                     0,
                                     {kMin, kFirst, Point{2000, 50}}},
                             FitCase{"across two monitors",
                                     kMin,
                                     kFirst,
                                     Point{1500, 100},
                                     kNoFrame,
                                     {kLeft, kRight},
                                     0,
                                     {kMin, kFirst, Point{1500, 100}}},
                             FitCase{"wider than one monitor, on two",
                                     kMin,
                                     {3000, 900},
                                     Point{500, 100},
                                     kNoFrame,
                                     {kLeft, kRight},
                                     0,
                                     {kMin, {3000, 900}, Point{500, 100}}},
                             FitCase{"inside, framed",
                                     kMin,
                                     kFirst,
                                     Point{0, 0},
                                     kFrame,
                                     {kLeft},
                                     0,
                                     {kMin, kFirst, Point{0, 0}}},
                             // One that reaches past the work areas is moved fully inside the
                             // monitor it overlaps most.
                             FitCase{"across two monitors, partly below the lower one",
                                     kMin,
                                     kFirst,
                                     Point{1500, 1000},
                                     kNoFrame,
                                     {kLeft, kRight},
                                     0,
                                     {kMin, kFirst, Point{1920, 580}}},
                             FitCase{"partly off the right edge",
                                     kMin,
                                     kFirst,
                                     Point{1800, 100},
                                     kNoFrame,
                                     {kLeft},
                                     0,
                                     {kMin, kFirst, Point{560, 100}}},
                             FitCase{"under a top panel",
                                     kMin,
                                     kFirst,
                                     Point{0, 0},
                                     kNoFrame,
                                     {Rect{0, 32, 1920, 1048}},
                                     0,
                                     {kMin, kFirst, Point{0, 32}}},
                             FitCase{"the frame past the bottom edge",
                                     kMin,
                                     kFirst,
                                     Point{0, 200},
                                     kFrame,
                                     {kLeft},
                                     0,
                                     {kMin, kFirst, Point{0, 188}}},
                             // One on no monitor any more goes to the nearest.
                             FitCase{"monitor unplugged on the right",
                                     kSmallMin,
                                     kFirst,
                                     Point{3000, 200},
                                     kNoFrame,
                                     {kLeft},
                                     0,
                                     {kSmallMin, kFirst, Point{560, 200}}},
                             FitCase{"far below",
                                     kSmallMin,
                                     kFirst,
                                     Point{100, 5000},
                                     kNoFrame,
                                     {kLeft},
                                     0,
                                     {kSmallMin, kFirst, Point{100, 220}}},
                             FitCase{"above and left",
                                     kSmallMin,
                                     {800, 600},
                                     Point{-3000, -2000},
                                     kNoFrame,
                                     {kLeft},
                                     0,
                                     {kSmallMin, {800, 600}, Point{0, 0}}},
                             FitCase{"nearest of two",
                                     kSmallMin,
                                     {800, 600},
                                     Point{-900, 1300},
                                     kNoFrame,
                                     {kLeft, kRight},
                                     0,
                                     {kSmallMin, {800, 600}, Point{0, 480}}},
                             FitCase{"picks the closer monitor",
                                     kSmallMin,
                                     {800, 600},
                                     Point{4600, 100},
                                     kNoFrame,
                                     {kLeft, kRight},
                                     0,
                                     {kSmallMin, {800, 600}, Point{3680, 100}}},
                             FitCase{"monitor left of the origin",
                                     kSmallMin,
                                     {400, 300},
                                     Point{-500, 100},
                                     kNoFrame,
                                     {Rect{-1280, 0, 1280, 1024}, kLeft},
                                     0,
                                     {kSmallMin, {400, 300}, Point{-500, 100}}},
                             // One larger than its monitor now is shrunk, then moved inside.
                             FitCase{"1360 x 860 on 1280 x 720",
                                     kMin,
                                     kFirst,
                                     Point{200, 100},
                                     kNoFrame,
                                     {kSmall},
                                     0,
                                     {{1100, 700}, {1280, 720}, Point{0, 0}}},
                             FitCase{"1360 x 860 on 1280 x 720, framed",
                                     kMin,
                                     kFirst,
                                     Point{300, 200},
                                     kFrame,
                                     {kSmall},
                                     0,
                                     {{1100, 688}, {1276, 688}, Point{0, 0}}},
                             FitCase{"full hd at scale 2",
                                     kMin,
                                     kFirst,
                                     Point{40, 30},
                                     kNoFrame,
                                     {kHalfFullHd},
                                     0,
                                     {{960, 540}, {960, 540}, Point{0, 0}}},
                             FitCase{"larger than the monitor, far away",
                                     kMin,
                                     {3000, 2000},
                                     Point{5000, 5000},
                                     kNoFrame,
                                     {kLeft},
                                     0,
                                     {kMin, {1920, 1080}, Point{0, 0}}},
                             // One smaller than the minimum grows to it, and stays on screen.
                             FitCase{"below the minimum",
                                     kMin,
                                     {400, 300},
                                     Point{100, 100},
                                     kNoFrame,
                                     {kLeft},
                                     0,
                                     {kMin, kMin, Point{100, 100}}},
                             FitCase{"below the minimum near the edge",
                                     kMin,
                                     {400, 300},
                                     Point{1500, 900},
                                     kNoFrame,
                                     {kLeft},
                                     0,
                                     {kMin, kMin, Point{820, 380}}},
                             FitCase{"no monitors",
                                     kSmallMin,
                                     {10, 10},
                                     Point{-99999, 5},
                                     kNoFrame,
                                     {},
                                     0,
                                     {kSmallMin, {10, 10}, Point{-99999, 5}}}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace kx::host
