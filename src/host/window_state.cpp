/*
 * Reads and writes the per-window state record as a JSON object keyed by window label, trims a
 * remembered geometry to the parts a setting keeps, and picks a visible position for a restored
 * window. Parsing is lenient for the document and strict per entry: a bad entry is skipped and the
 * rest are kept. Placement first looks for a monitor that overlaps enough on both axes. Only when
 * none does is the window moved onto the monitor with the smallest squared gap, using the overlap,
 * gap and fit helpers.
 */
#include "host/window_state.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace kx::host {
namespace {

using nlohmann::json;

// X11 keeps coordinates and sizes in 16 bits; anything beyond is not a window
// this program ever had.
constexpr std::int64_t kMaxCoordinate = 32767;
constexpr std::int64_t kMinCoordinate = -32768;
constexpr std::int64_t kMaxSize = 32767;

// Less overlap than this with every monitor leaves too little to see or grab.
constexpr int kMinVisible = 48;

// Rejects floats, strings and booleans at once. The unsigned check comes before get<int64_t>,
// because an unsigned value above the int64 range, e.g. 2^63, would otherwise wrap to a negative
// number that might pass the range test.
std::optional<int> int_in(const json& v, std::int64_t lo, std::int64_t hi) {
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(hi)) return std::nullopt;
  const auto n = v.get<std::int64_t>();
  if (n < lo || n > hi) return std::nullopt;
  return static_cast<int>(n);
}

// Reads one entry; nothing when any member present has the wrong type or range.
std::optional<WindowGeometry> parse_entry(const json& e) {
  if (!e.is_object()) return std::nullopt;
  WindowGeometry g;
  const bool has_w = e.contains("width");
  const bool has_h = e.contains("height");
  // Width and height come as a pair: one without the other rejects the whole entry rather than
  // leaving the size half set; the same holds for x and y below.
  if (has_w != has_h) return std::nullopt;
  if (has_w) {
    auto w = int_in(e["width"], 1, kMaxSize);
    auto h = int_in(e["height"], 1, kMaxSize);
    if (!w || !h) return std::nullopt;
    g.size = Size{*w, *h};
  }
  const bool has_x = e.contains("x");
  const bool has_y = e.contains("y");
  if (has_x != has_y) return std::nullopt;
  if (has_x) {
    auto x = int_in(e["x"], kMinCoordinate, kMaxCoordinate);
    auto y = int_in(e["y"], kMinCoordinate, kMaxCoordinate);
    if (!x || !y) return std::nullopt;
    g.position = Point{*x, *y};
  }
  // An absent flag keeps its default of false; a present flag that is not a boolean rejects the
  // whole entry.
  for (auto [key, field] :
       {std::pair{"maximized", &g.maximized}, std::pair{"fullscreen", &g.fullscreen}}) {
    if (!e.contains(key)) continue;
    if (!e[key].is_boolean()) return std::nullopt;
    *field = e[key].get<bool>();
  }
  return g;
}

// Length of the intersection of [a, a+a_len) and [b, b+b_len), computed in long so the sums cannot
// overflow int; e.g. (0, 100) and (60, 100) give 40, and disjoint ranges give 0.
int overlap(int a, int a_len, int b, int b_len) {
  const long lo = std::max<long>(a, b);
  const long hi = std::min<long>(long(a) + a_len, long(b) + b_len);
  return hi > lo ? int(hi - lo) : 0;
}

// Distance along one axis between [a, a+a_len) and [b, b+b_len); 0 when they meet.
long gap(int a, int a_len, int b, int b_len) {
  if (long(a) + a_len <= b) return long(b) - (long(a) + a_len);
  if (long(b) + b_len <= a) return long(a) - (long(b) + b_len);
  return 0;
}

// Clamps pos so that [pos, pos+len) lies inside the area; a window at least as long as the area
// goes to the area's start. E.g. pos 1900, len 400 on an area at 0 of length 1920 gives 1520.
int fit(int pos, int len, int area, int area_len) {
  if (len >= area_len) return area;
  return std::clamp(pos, area, area + area_len - len);
}

}  // namespace

WindowStateRecord parse_window_state(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which is not an object, so the
  // record comes back empty.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  WindowStateRecord record;
  if (!doc.is_object()) return record;
  for (const auto& [label, entry] : doc.items()) {
    if (auto g = parse_entry(entry)) record.emplace(label, *g);
  }
  return record;
}

std::string serialize_window_state(const WindowStateRecord& record) {
  json doc = json::object();
  for (const auto& [label, g] : record) {
    json e = json::object();
    if (g.size) {
      e["width"] = g.size->width;
      e["height"] = g.size->height;
    }
    if (g.position) {
      e["x"] = g.position->x;
      e["y"] = g.position->y;
    }
    // Both flags are always written, but size and position only when present, so parsing the
    // output leaves absent members absent.
    e["maximized"] = g.maximized;
    e["fullscreen"] = g.fullscreen;
    doc[label] = std::move(e);
  }
  return doc.dump(2) + "\n";
}

WindowGeometry remembered(const WindowGeometry& g, const WindowStateSet& remember) {
  WindowGeometry out;
  if (remember.size) out.size = g.size;
  if (remember.position) out.position = g.position;
  if (remember.maximized) out.maximized = g.maximized;
  if (remember.fullscreen) out.fullscreen = g.fullscreen;
  return out;
}

Point place_on_monitors(const Rect& window, std::span<const Rect> monitors) {
  const Point here{window.x, window.y};
  if (monitors.empty()) return here;
  // A window smaller than kMinVisible only needs its own extent visible: a window 30 wide needs
  // 30, one 800 wide needs 48.
  const int need_w = std::min(window.width, kMinVisible);
  const int need_h = std::min(window.height, kMinVisible);
  for (const Rect& m : monitors) {
    if (overlap(window.x, window.width, m.x, m.width) >= need_w &&
        overlap(window.y, window.height, m.y, m.height) >= need_h)
      return here;
  }
  // Only a strictly smaller squared distance replaces the choice, so among equally near monitors
  // the first one in the span wins.
  const Rect* nearest = nullptr;
  long best = std::numeric_limits<long>::max();
  for (const Rect& m : monitors) {
    const long dx = gap(window.x, window.width, m.x, m.width);
    const long dy = gap(window.y, window.height, m.y, m.height);
    const long d = dx * dx + dy * dy;
    if (d < best) {
      best = d;
      nearest = &m;
    }
  }
  // Each axis is fitted on its own, e.g. x -3000 with width 800 onto a monitor at 0 of width 1920
  // gives x 0.
  return Point{fit(window.x, window.width, nearest->x, nearest->width),
               fit(window.y, window.height, nearest->y, nearest->height)};
}

}  // namespace kx::host
