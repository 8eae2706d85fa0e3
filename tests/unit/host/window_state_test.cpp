/*
 * Tests the window state store. It covers turning per-window geometry records into text and back,
 * trimming a geometry to the properties chosen to be remembered, and moving a saved window rect
 * back onto the current monitors. Parsing must fail soft: text that cannot be used as a whole
 * gives an empty record, and an entry with a bad value is dropped while the valid entries stay.
 * The placement cases run as one parameterized suite, and each case's name becomes its test name.
 */
#include "host/window_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

namespace kx::host {
namespace {

// One entry has every field set, including a negative x; the other has no size or position but has
// fullscreen set. The round trip must keep nullopt values and each flag.
TEST(WindowStateFile, RoundTripsEveryField) {
  WindowStateRecord record;
  record["main"] = WindowGeometry{Size{1400, 900}, Point{-1200, 35}, true, false};
  record["other"] = WindowGeometry{std::nullopt, std::nullopt, false, true};
  EXPECT_EQ(parse_window_state(serialize_window_state(record)), record);
}

// Pins the written key names width, height, x, y, maximized and fullscreen, so renaming any of
// them breaks this test.
TEST(WindowStateFile, ReadsTheWrittenForm) {
  const auto record = parse_window_state(
      R"({"main":{"width":1360,"height":860,"x":40,"y":30,"maximized":true,"fullscreen":false}})");
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record.at("main"), (WindowGeometry{Size{1360, 860}, Point{40, 30}, true, false}));
}

// Each text fails as a whole document: empty, blank, cut off, a top level that is not an object,
// valid JSON followed by more text, or bytes that are not UTF-8. None of them may yield even part
// of a record.
TEST(WindowStateFile, UnusableTextIsAnEmptyRecord) {
  for (const char* text : {"", "   ", "{", "not json", "[]", "null", "42", "\"main\"",
                           "{\"main\":{\"width\":1}} trailing", "\xff\xfe{}"}) {
    EXPECT_TRUE(parse_window_state(text).empty()) << text;
  }
}

// Only good passes. Each other entry breaks one rule: a value of the wrong kind, width or x given
// without its partner, a zero size, an integer beyond int range in either direction, a fraction,
// or a number where a flag belongs.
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
  // With x and y absent, the position stays empty rather than becoming 0,0.
  EXPECT_FALSE(record.at("good").position);
}

// An empty object still gives an entry, with size and position unset and both flags false.
TEST(WindowStateFile, FlagsDefaultToFalse) {
  const auto record = parse_window_state(R"({"main":{}})");
  EXPECT_EQ(record.at("main"), WindowGeometry{});
}

// A default WindowStateSet keeps every property; clearing a member turns that optional into
// nullopt or that flag into false.
TEST(WindowStateSet, KeepsOnlyTheRememberedProperties) {
  const WindowGeometry all{Size{1, 2}, Point{3, 4}, true, true};
  EXPECT_EQ(remembered(all, WindowStateSet{}), all);
  WindowStateSet only_size{
      .size = true, .position = false, .maximized = false, .fullscreen = false};
  EXPECT_EQ(remembered(all, only_size), (WindowGeometry{Size{1, 2}, std::nullopt, false, false}));
}

// One placement scenario: the saved window rect, the monitor rects now present, and the top-left
// corner that place_on_monitors must return.
struct PlaceCase {
  const char* name;
  Rect window;
  std::vector<Rect> monitors;
  Point expected;
};

class PlaceOnMonitors : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceOnMonitors, Places) {
  const auto& c = GetParam();
  EXPECT_EQ(place_on_monitors(c.window, c.monitors), c.expected) << c.name;
}

// The two monitors sit side by side: kRight starts where kLeft ends, at x 1920, and is taller,
// 1440 against 1080.
const Rect kLeft{0, 0, 1920, 1080};
const Rect kRight{1920, 0, 2560, 1440};

// Worked numbers: a 1360-wide window at x 1900 shows only 20 pixels on kLeft, so it moves to x
// 560, which is 1920 minus 1360, and ends flush with the right edge. At x 1800, 120 pixels show
// and the window stays put. Far below, y becomes 220, which is 1080 minus 860. With no monitors,
// the rect comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceOnMonitors,
    ::testing::Values(
        PlaceCase{"inside", {100, 100, 1360, 860}, {kLeft}, {100, 100}},
        PlaceCase{"on the second monitor", {2000, 50, 1360, 860}, {kLeft, kRight}, {2000, 50}},
        PlaceCase{"across two monitors", {1500, 100, 1360, 860}, {kLeft, kRight}, {1500, 100}},
        PlaceCase{
            "mostly off the edge but grabbable", {1800, 100, 1360, 860}, {kLeft}, {1800, 100}},
        PlaceCase{"a sliver on screen is off screen", {1900, 100, 1360, 860}, {kLeft}, {560, 100}},
        PlaceCase{"monitor unplugged on the right", {3000, 200, 1360, 860}, {kLeft}, {560, 200}},
        PlaceCase{"far below", {100, 5000, 1360, 860}, {kLeft}, {100, 220}},
        PlaceCase{"above and left", {-3000, -2000, 800, 600}, {kLeft}, {0, 0}},
        PlaceCase{"nearest of two", {-900, 1300, 800, 600}, {kLeft, kRight}, {0, 480}},
        PlaceCase{"picks the closer monitor", {4600, 100, 800, 600}, {kLeft, kRight}, {3680, 100}},
        PlaceCase{"larger than the monitor", {5000, 5000, 3000, 2000}, {kLeft}, {0, 0}},
        PlaceCase{"monitor left of the origin",
                  {-500, 100, 400, 300},
                  {Rect{-1280, 0, 1280, 1024}, kLeft},
                  {-500, 100}},
        PlaceCase{"no monitors", {-99999, 5, 10, 10}, {}, {-99999, 5}}),
    [](const auto& info) {
      // gtest allows only letters, digits and underscores in parameter names, so every other
      // character of the case name, spaces included, becomes an underscore.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace kx::host
