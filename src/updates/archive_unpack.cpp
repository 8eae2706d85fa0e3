#include "updates/archive_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/unique_fd.h"

// How an archive reaches the disk.
//
// Every entry is judged before libarchive sees it: its name (archive_rules.h),
// whether it was named before or is a file standing where a folder must be, its
// kind, its link target, its declared size. Only then is it handed to
// libarchive's disk writer, which refuses ".." and writing through a symbolic
// link once more. Sizes are counted again while the data is written, since a
// ZIP entry's declared size may be missing or false.
//
// libarchive resolves relative names against the process's working folder,
// which a program with several threads must not change. So each name is given
// to it with the absolute, symlink-free target folder in front, after the
// name itself was checked: that is why libarchive's own refusal of absolute
// names is not asked for (every name it sees is absolute) and ours stands in.
//
// Nothing keeps the archive's ownership, set-id bits, attributes or times: the
// files belong to the user who installs them, with the modes of
// unpacked_permissions().
//
// libarchive's disk writer reports a write the system refused or cut short (a
// full disk) as a warning, not an error, and then extends the file to its
// declared size with a hole: a file of the right size that reads as zeros.
// So every result of the writer other than success fails the unpack, and each
// file's size and SHA-256 are taken from the archive's data as it passes, for
// check_unpacked() to hold the disk to once everything is flushed.

namespace kx::updates {
namespace {

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ReadDeleter>;
using DiskWriter = std::unique_ptr<archive, WriteDeleter>;

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

enum class EntryKind { Folder, File, Link, Other };

EntryKind kind_of(archive_entry* entry) {
  if (archive_entry_hardlink(entry)) return EntryKind::Other;
  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      return EntryKind::Folder;
    case AE_IFREG:
      return EntryKind::File;
    case AE_IFLNK:
      return EntryKind::Link;
    default:
      return EntryKind::Other;
  }
}

Result<ArchiveReader> open_reader(std::span<const std::uint8_t> bytes, ArchiveFormat format) {
  ArchiveReader reader(archive_read_new());
  if (!reader) return fail("out of memory opening the archive");
  if (format == ArchiveFormat::Zip) {
    archive_read_support_format_zip(reader.get());
  } else {
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
  }
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return fail("not a readable archive: " + archive_error(reader.get()));
  }
  return reader;
}

// Counts what an archive writes against its limits.
class SizeBudget {
 public:
  explicit SizeBudget(const ArchiveLimits& limits) : limits_(limits) {}

  Result<void> count_entry() {
    if (++entries_ > limits_.max_entries) return fail("the archive has too many entries");
    return {};
  }
  // Before any data: what the entry says it holds.
  Result<void> declare(const std::string& name, std::uint64_t size) const {
    if (size > limits_.max_entry_bytes) return fail(name + " is larger than allowed");
    if (size > limits_.max_total_bytes - std::min(total_, limits_.max_total_bytes)) {
      return fail("the archive unpacks to more than allowed");
    }
    return {};
  }
  // Each block as it is written; `end` is where the block ends in the entry.
  Result<void> write(const std::string& name, std::uint64_t end, std::uint64_t size) {
    if (end > limits_.max_entry_bytes) return fail(name + " is larger than allowed");
    total_ += size;
    if (total_ > limits_.max_total_bytes) return fail("the archive unpacks to more than allowed");
    return {};
  }

 private:
  const ArchiveLimits& limits_;
  std::size_t entries_ = 0;
  std::uint64_t total_ = 0;
};

// Where an entry goes, relative to the target folder; nullopt for the target
// folder itself. Applies the single-top-folder rule.
Result<std::optional<std::vector<std::string>>> place_entry(std::vector<std::string> components,
                                                            EntryKind kind,
                                                            const UnpackRules& rules,
                                                            std::optional<std::string>& top) {
  using Place = std::optional<std::vector<std::string>>;
  if (rules.single_top_folder && !components.empty()) {
    if (!top) top = components.front();
    if (components.front() != *top) {
      return fail("the archive has more than one top folder: " + *top + ", " + components.front());
    }
    if (components.size() == 1 && kind != EntryKind::Folder) {
      return fail("the top of the archive is not a folder: " + *top);
    }
    components.erase(components.begin());
  }
  if (components.empty()) {
    if (kind != EntryKind::Folder) return fail("an entry without a file name");
    return Place();
  }
  return Place(std::move(components));
}

// The digest of an entry's content as a reader sees it: data blocks at their
// offsets, and zeros in the holes between and after them (a sparse entry).
class ContentDigest {
 public:
  ContentDigest() { crypto_hash_sha256_init(&state_); }

  Result<void> add(std::uint64_t offset, const void* data, std::size_t size) {
    if (offset < position_) return fail("data out of order");
    zeros(offset - position_);
    crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
    position_ += size;
    return {};
  }
  // libarchive's writer extends a file to the size its header declares.
  UnpackedFile finish(std::filesystem::path path, std::optional<std::uint64_t> declared) {
    if (declared && *declared > position_) zeros(*declared - position_);
    UnpackedFile file{.path = std::move(path), .size = position_, .sha256 = {}};
    crypto_hash_sha256_final(&state_, file.sha256.data());
    return file;
  }

 private:
  void zeros(std::uint64_t count) {
    static constexpr unsigned char kZeros[4096] = {};
    position_ += count;
    for (; count > 0;) {
      const auto n = static_cast<unsigned long long>(std::min<std::uint64_t>(count, sizeof kZeros));
      crypto_hash_sha256_update(&state_, kZeros, n);
      count -= n;
    }
  }
  crypto_hash_sha256_state state_{};
  std::uint64_t position_ = 0;
};

Result<void> copy_data(archive* reader, archive* writer, const std::string& name,
                       SizeBudget& budget, ContentDigest& digest) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  int rc;
  while ((rc = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
    if (offset < 0) return fail("cannot read " + name + ": a negative offset");
    auto counted = budget.write(name, static_cast<std::uint64_t>(offset) + size, size);
    if (!counted) return counted;
    if (auto added = digest.add(static_cast<std::uint64_t>(offset), block, size); !added) {
      return fail("cannot read " + name + ": " + added.error());
    }
    // A refused or short write comes back as a warning; the byte count some
    // versions return on success is not negative.
    if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_OK) {
      return fail("cannot write " + name + ": " + archive_error(writer));
    }
  }
  if (rc != ARCHIVE_EOF) return fail("cannot read " + name + ": " + archive_error(reader));
  return {};
}

std::string errno_text() {
  return std::strerror(errno);
}

// The SHA-256 and size of what an open file holds, read from the disk.
Result<UnpackedFile> digest_of(int fd) {
  crypto_hash_sha256_state state{};
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> buffer(std::size_t{64} << 10);
  UnpackedFile read;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text());
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(n));
    read.size += static_cast<std::uint64_t>(n);
  }
  crypto_hash_sha256_final(&state, read.sha256.data());
  return read;
}

}  // namespace

Result<std::vector<UnpackedFile>> unpack_archive(std::span<const std::uint8_t> bytes,
                                                 const std::filesystem::path& folder,
                                                 const UnpackRules& rules) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::canonical(folder, ec);
  if (ec) return fail("cannot resolve " + folder.string() + ": " + ec.message());

  auto reader = open_reader(bytes, rules.format);
  if (!reader) return fail(reader.error());
  DiskWriter writer(archive_write_disk_new());
  if (!writer) return fail("out of memory opening the archive");
  const int flags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;
  if (archive_write_disk_set_options(writer.get(), flags) != ARCHIVE_OK) {
    return fail("cannot set up unpacking: " + archive_error(writer.get()));
  }

  std::vector<UnpackedFile> files;
  EntryLedger ledger;
  SizeBudget budget(rules.limits);
  std::optional<std::string> top;
  archive_entry* entry = nullptr;
  while (true) {
    const int rc = archive_read_next_header(reader->get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return fail("cannot read the archive: " + archive_error(reader->get()));
    if (auto counted = budget.count_entry(); !counted) return fail(counted.error());

    const char* raw_name = archive_entry_pathname(entry);
    auto components = entry_components(raw_name ? raw_name : "");
    if (!components) return fail(components.error());
    const EntryKind kind = kind_of(entry);
    auto place = place_entry(std::move(*components), kind, rules, top);
    if (!place) return fail(place.error());
    if (!*place) continue;
    const std::vector<std::string>& parts = **place;
    const std::string name = join_components(parts);
    if (auto recorded = ledger.add(parts, kind == EntryKind::Folder); !recorded) {
      return fail(recorded.error());
    }

    if (kind == EntryKind::Other || (kind == EntryKind::Link && !rules.links)) {
      if (rules.links) return fail("the archive holds an entry of a kind not allowed: " + name);
      continue;
    }
    if (kind == EntryKind::Link) {
      const char* target = archive_entry_symlink(entry);
      if (!link_stays_inside(parts, target ? target : "")) {
        return fail("the link " + name + " points outside the archive");
      }
    }
    std::optional<std::uint64_t> declared;
    if (kind == EntryKind::File && archive_entry_size_is_set(entry)) {
      const auto size = archive_entry_size(entry);
      declared = size < 0 ? 0 : static_cast<std::uint64_t>(size);
      if (auto fits = budget.declare(name, *declared); !fits) return fail(fits.error());
    }

    archive_entry_set_pathname(entry, (root / name).c_str());
    archive_entry_set_perm(
        entry, unpacked_permissions(archive_entry_perm(entry), kind == EntryKind::Folder));
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return fail("cannot unpack " + name + ": " + archive_error(writer.get()));
    }
    if (kind == EntryKind::File) {
      ContentDigest digest;
      if (auto copied = copy_data(reader->get(), writer.get(), name, budget, digest); !copied) {
        return fail(copied.error());
      }
      files.push_back(digest.finish(name, declared));
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return fail("cannot finish " + name + ": " + archive_error(writer.get()));
    }
    if (rules.after_entry) rules.after_entry();
  }
  if (rules.single_top_folder && !top) return fail("the archive is empty");
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return fail("cannot finish unpacking: " + archive_error(writer.get()));
  }
  return files;
}

Result<void> check_unpacked(int folder_fd, const std::vector<UnpackedFile>& files) {
  for (const auto& file : files) {
    const std::string name = file.path.string();
    UniqueFd fd(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail("cannot read back " + name + ": " + errno_text());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail("cannot read back " + name + ": " + errno_text());
    if (!S_ISREG(st.st_mode)) return fail(name + " is no longer a file");
    if (static_cast<std::uint64_t>(st.st_size) != file.size) {
      return fail(name + " holds " + std::to_string(st.st_size) + " bytes instead of " +
                  std::to_string(file.size));
    }
    auto read = digest_of(fd.get());
    if (!read) return fail("cannot read back " + name + ": " + read.error());
    if (read->size != file.size || read->sha256 != file.sha256) {
      return fail(name + " on disk differs from the archive");
    }
  }
  return {};
}

Result<std::uint64_t> unpacked_disk_size(std::span<const std::uint8_t> bytes, ArchiveFormat format,
                                         const ArchiveLimits& limits) {
  constexpr std::uint64_t kBlock = 4096;
  auto reader = open_reader(bytes, format);
  if (!reader) return fail(reader.error());
  SizeBudget budget(limits);
  std::uint64_t total = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int rc = archive_read_next_header(reader->get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return fail("cannot read the archive: " + archive_error(reader->get()));
    if (auto counted = budget.count_entry(); !counted) return fail(counted.error());
    total += kBlock;
    if (kind_of(entry) != EntryKind::File || !archive_entry_size_is_set(entry)) continue;
    const auto size =
        static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    if (auto fits = budget.declare(name, size); !fits) return fail(fits.error());
    // Counted as written, so the total is held to its cap as the unpack holds it.
    if (auto counted = budget.write(name, size, size); !counted) return fail(counted.error());
    total += (size + kBlock - 1) / kBlock * kBlock;
  }
  return total;
}

}  // namespace kx::updates
