#include "host/rules/window_state.h"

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
  for (auto [key, field] :
       {std::pair{"maximized", &g.maximized}, std::pair{"fullscreen", &g.fullscreen}}) {
    if (!e.contains(key)) continue;
    if (!e[key].is_boolean()) return std::nullopt;
    *field = e[key].get<bool>();
  }
  return g;
}

long overlap(int a, int a_len, int b, int b_len) {
  const long lo = std::max<long>(a, b);
  const long hi = std::min<long>(long(a) + a_len, long(b) + b_len);
  return hi > lo ? hi - lo : 0;
}

// Distance along one axis between [a, a+a_len) and [b, b+b_len); 0 when they meet.
long gap(int a, int a_len, int b, int b_len) {
  if (long(a) + a_len <= b) return long(b) - (long(a) + a_len);
  if (long(b) + b_len <= a) return long(a) - (long(b) + b_len);
  return 0;
}

// The start of [pos, pos+len) moved inside [area, area+area_len): at the
// area's start when it is longer than the area.
int inside(int pos, int len, int area, int area_len) {
  if (len >= area_len) return area;
  return std::clamp(pos, area, area + area_len - len);
}

// Whether the areas together cover all of r: what the first area that meets r
// leaves of it (up to four strips) must be covered by the areas after it.
bool covered(const Rect& r, std::span<const Rect> areas) {
  if (r.width <= 0 || r.height <= 0) return true;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const Rect& a = areas[i];
    const long left = std::max<long>(r.x, a.x);
    const long top = std::max<long>(r.y, a.y);
    const long right = std::min<long>(long(r.x) + r.width, long(a.x) + a.width);
    const long bottom = std::min<long>(long(r.y) + r.height, long(a.y) + a.height);
    if (left >= right || top >= bottom) continue;
    const auto rest = areas.subspan(i + 1);
    const long r_right = long(r.x) + r.width;
    const long r_bottom = long(r.y) + r.height;
    return covered(Rect{r.x, r.y, r.width, int(top - r.y)}, rest) &&
           covered(Rect{r.x, int(bottom), r.width, int(r_bottom - bottom)}, rest) &&
           covered(Rect{r.x, int(top), int(left - r.x), int(bottom - top)}, rest) &&
           covered(Rect{int(right), int(top), int(r_right - right), int(bottom - top)}, rest);
  }
  return false;
}

// The monitor a window at `outer` belongs to: the one it overlaps most, else
// the nearest. Ties go to the first.
std::size_t monitor_of(const Rect& outer, std::span<const Rect> areas) {
  std::size_t best = 0;
  long best_overlap = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const Rect& a = areas[i];
    const long o =
        overlap(outer.x, outer.width, a.x, a.width) * overlap(outer.y, outer.height, a.y, a.height);
    if (o > best_overlap) {
      best_overlap = o;
      best = i;
    }
  }
  if (best_overlap > 0) return best;
  long nearest = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const Rect& a = areas[i];
    const long dx = gap(outer.x, outer.width, a.x, a.width);
    const long dy = gap(outer.y, outer.height, a.y, a.height);
    if (dx * dx + dy * dy < nearest) {
      nearest = dx * dx + dy * dy;
      best = i;
    }
  }
  return best;
}

}  // namespace

WindowStateRecord parse_window_state(std::string_view text) {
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

WindowFit fit_to_monitors(Size min_size, Size size, std::optional<Point> position,
                          const FrameExtents& frame, std::span<const Rect> work_areas,
                          std::size_t preferred) {
  WindowFit fit{min_size, size, position};
  if (work_areas.empty()) return fit;
  const int frame_w = frame.left + frame.right;
  const int frame_h = frame.top + frame.bottom;
  const auto outer_at = [&](Point p, Size s) {
    return Rect{p.x, p.y, s.width + frame_w, s.height + frame_h};
  };
  const Rect& area = work_areas[position ? monitor_of(outer_at(*position, size), work_areas)
                                         : std::min(preferred, work_areas.size() - 1)];
  // The largest inner size whose frame still fits; never nothing at all.
  const Size room{std::max(1, area.width - frame_w), std::max(1, area.height - frame_h)};
  fit.min_size = Size{std::min(min_size.width, room.width), std::min(min_size.height, room.height)};
  const bool big_enough = size.width >= fit.min_size.width && size.height >= fit.min_size.height;
  if (position && big_enough && covered(outer_at(*position, size), work_areas)) return fit;

  fit.size = Size{std::clamp(size.width, fit.min_size.width, room.width),
                  std::clamp(size.height, fit.min_size.height, room.height)};
  if (position) {
    const Rect outer = outer_at(*position, fit.size);
    fit.position = Point{inside(outer.x, outer.width, area.x, area.width),
                         inside(outer.y, outer.height, area.y, area.height)};
  }
  return fit;
}

}  // namespace kx::host
