// An update of the Linux bundle installed in place over a bundle installed in
// a sandbox of its own. The first byte of the input says what the rest is:
//
//   0  the package itself (gzip data, as the server sends it)
//   1  a tar archive, gzip-compressed here
//   2  the same, with each tar header's checksum made right first, so that
//      changes to a header's fields reach the install instead of failing the
//      checksum (libarchive is not instrumented, the fuzzer cannot learn it)
//
// Whatever the package, nothing is left beside the installed folder and
// nothing appears outside the sandbox. A refused package leaves the installed
// bundle exactly as it was; an accepted one leaves a bundle with an executable
// bin/korvexa whose links all stay inside it.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "sandbox.h"
#include "updates/bundle_install.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOldLauncher = "#!/bin/sh\nexit 11\n";

const fs::path& sandbox() {
  static const fs::path path = kx::fuzz::make_sandbox("kx-fuzz-bundle");
  return path;
}

// What a folder holds: each path below it, relative, with its type, and the
// contents of regular files and the targets of links.
using Listing = std::map<fs::path, std::pair<fs::file_type, std::string>>;

void list_below(const fs::path& root, const fs::path& dir, Listing& out) {
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto type = entry.symlink_status().type();
    std::string content;
    if (type == fs::file_type::regular) {
      std::ifstream in(entry.path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), {});
    } else if (type == fs::file_type::symlink) {
      content = fs::read_symlink(entry.path()).string();
    }
    out[entry.path().lexically_relative(root)] = {type, content};
    if (type == fs::file_type::directory) list_below(root, entry.path(), out);
  }
}

Listing listing(const fs::path& dir) {
  Listing out;
  list_below(dir, dir, out);
  return out;
}

void install_old_bundle(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder / "bin");
  std::ofstream(folder / "bin" / "korvexa", std::ios::binary) << kOldLauncher;
  fs::permissions(folder / "bin" / "korvexa", fs::perms(0755));
}

std::vector<std::uint8_t> gzip(std::span<const std::uint8_t> bytes) {
  z_stream z{};
  KX_FUZZ_CHECK(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) ==
                Z_OK);
  std::vector<std::uint8_t> out(deflateBound(&z, bytes.size()) + 32);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  KX_FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Sets the checksum of every 512-byte block that carries the ustar magic.
void fix_tar_checksums(std::vector<std::uint8_t>& tar) {
  for (std::size_t at = 0; at + 512 <= tar.size(); at += 512) {
    std::uint8_t* block = tar.data() + at;
    if (std::string_view(reinterpret_cast<const char*>(block) + 257, 5) != "ustar") continue;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : block[i];
    std::snprintf(reinterpret_cast<char*>(block) + 148, 8, "%06o", sum);
    block[155] = ' ';
  }
}

// Every folder above a link is a real one, so a link whose own target stays
// inside keeps a chain of links inside too.
bool link_stays_inside(const fs::path& folder, const fs::path& link) {
  const fs::path target = fs::read_symlink(link);
  if (target.is_absolute()) return false;
  const auto rel = (link.parent_path() / target).lexically_normal().lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const fs::path parent = sandbox() / "opt";
  const fs::path folder = parent / "korvexa";
  static const Listing old_bundle = [&] {
    install_old_bundle(folder);
    return listing(folder);
  }();

  std::vector<std::uint8_t> package(data + 1, data + size);
  if (data[0] == 2) fix_tar_checksums(package);
  if (data[0] == 1 || data[0] == 2) package = gzip(package);

  const auto installed = kx::updates::install_bundle(package, folder);

  // Only the installed folder, beside it and in the whole sandbox.
  for (const auto& entry : fs::directory_iterator(sandbox())) KX_FUZZ_CHECK(entry.path() == parent);
  for (const auto& entry : fs::directory_iterator(parent)) KX_FUZZ_CHECK(entry.path() == folder);

  const Listing now = listing(folder);
  if (!installed) {
    KX_FUZZ_CHECK(now == old_bundle);
    return 0;
  }
  const auto launcher = now.find("bin/korvexa");
  KX_FUZZ_CHECK(launcher != now.end() && launcher->second.first == fs::file_type::regular);
  KX_FUZZ_CHECK((fs::status(folder / "bin/korvexa").permissions() & fs::perms::owner_exec) !=
                fs::perms::none);
  for (const auto& [path, entry] : now) {
    const auto type = entry.first;
    KX_FUZZ_CHECK(type == fs::file_type::directory || type == fs::file_type::regular ||
                  type == fs::file_type::symlink);
    if (type == fs::file_type::symlink) KX_FUZZ_CHECK(link_stays_inside(folder, folder / path));
  }
  install_old_bundle(folder);
  return 0;
}
