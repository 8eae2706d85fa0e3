#pragma once

#include <string_view>

namespace kx::updates {

// Whether `text` is an RFC 3339 date-time ("2024-05-01T12:00:00Z",
// "2024-05-01T12:00:00.5+02:00"), with calendar-correct day numbers.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace kx::updates
