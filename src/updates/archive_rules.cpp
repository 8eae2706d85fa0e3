/*
 * Judges an update archive's entry names, link targets and modes against fixed rules.
 * entry_components and join_components turn names into checked component lists and back. The other
 * checks work on those lists. EntryLedger keeps the names seen so far, so each entry is judged
 * against the ones before it.
 */
#include "updates/archive_rules.h"

#include <sys/stat.h>

namespace kx::updates {
namespace {

// Always yields at least one part: "" gives {""}, "a/" gives {"a", ""} and "/a" gives {"", "a"}.
std::vector<std::string_view> split_at_slashes(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto slash = text.find('/');
    parts.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    text.remove_prefix(slash + 1);
  }
}

}  // namespace

Result<std::vector<std::string>> entry_components(std::string_view name) {
  if (name.empty()) return fail("an entry without a name");
  if (name.front() == '/') return fail("an absolute name: " + std::string(name));
  if (name.find('\0') != std::string_view::npos) return fail("a name with a NUL byte");
  std::vector<std::string> components;
  for (std::string_view part : split_at_slashes(name)) {
    // A ".." component is refused wherever it stands, so "a/../b" fails even though it stays
    // inside.
    if (part == "..") return fail("a name that climbs out: " + std::string(name));
    if (part.empty() || part == ".") continue;
    components.emplace_back(part);
  }
  return components;
}

std::string join_components(const std::vector<std::string>& components) {
  std::string joined;
  for (const auto& c : components) {
    if (!joined.empty()) joined += '/';
    joined += c;
  }
  return joined;
}

// For example, with link {"d", "l"}, the target "../x" has up 1 against 1 folder above the link
// and passes. "../../x" fails. "x/../y" fails because its ".." comes after a name.
bool link_stays_inside(const std::vector<std::string>& link, std::string_view target) {
  if (link.empty() || target.empty() || target.front() == '/') return false;
  // Every folder above the link is a real folder (the ledger refuses names that
  // pass through a link), so leading ".." steps stay on real folders. A ".."
  // after a name could step back out of whatever that name links to, so it is
  // refused rather than followed.
  std::size_t up = 0;
  bool descended = false;
  for (std::string_view part : split_at_slashes(target)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (descended) return false;
      ++up;
    } else {
      descended = true;
    }
  }
  // link.size() - 1 cannot underflow, since an empty link returned false above.
  return up <= link.size() - 1;
}

unsigned unpacked_permissions(unsigned archive_mode, bool folder) {
  // For example, archive mode 04755 on a folder gives 0755. A file with mode 0 gives 0600.
  return (archive_mode & 0777u) | (folder ? unsigned{S_IRWXU} : unsigned{S_IRUSR | S_IWUSR});
}

// Each parent prefix is recorded as an implied, unnamed folder. Listing "a/b" and then the folder
// "a" passes. A file "a" listed before or after "a/b" fails.
Result<void> EntryLedger::add(const std::vector<std::string>& components, bool folder) {
  if (components.empty()) return fail("an entry without a name");
  std::string path;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (!path.empty()) path += '/';
    path += components[i];
    auto [it, inserted] = seen_.try_emplace(path, Seen{.folder = true, .named = false});
    if (!it->second.folder) return fail(path + " is named as a file and as a folder");
  }
  if (!path.empty()) path += '/';
  path += components.back();
  // try_emplace leaves an existing record untouched. The checks below then tell a duplicate from a
  // folder that was only implied until now.
  auto [it, inserted] = seen_.try_emplace(path, Seen{.folder = folder, .named = true});
  if (inserted) return {};
  if (it->second.named) return fail("the archive names " + path + " twice");
  if (!folder) return fail(path + " is named as a file and as a folder");
  it->second.named = true;
  return {};
}

}  // namespace kx::updates
