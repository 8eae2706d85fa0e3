/*
 * Unpacks an in-memory ZIP archive with libarchive: a reader walks the entries and a disk writer
 * creates them under the canonical target folder. Each entry's name is checked before anything is
 * written, links and special entries are skipped, and regular files are copied block by block. Any
 * failing entry stops the whole extraction, and files already written stay on disk.
 */
#include "updates/zip_extract.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <string_view>

namespace kx::updates {
namespace {

// The unique_ptr deleters free both libarchive handles on every return path, early failures
// included.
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
  // libarchive may have no message, so a fixed text keeps every error string non-empty.
  return text ? text : "unknown archive error";
}

// The entry's own name must stay inside the folder it is unpacked into.
bool is_safe_entry_name(std::string_view name) {
  // For example, "a/../b" splits into "a", "..", "b" and fails. "a/b/" ends with an empty part and
  // passes.
  if (name.empty() || name.front() == '/') return false;
  while (!name.empty()) {
    auto slash = name.find('/');
    if (name.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace

Result<std::vector<std::filesystem::path>> extract_zip(std::span<const std::uint8_t> bytes,
                                                       const std::filesystem::path& folder) {
  std::error_code ec;
  // canonical fails when the folder does not exist. Otherwise it yields an absolute path with
  // symlinks resolved, and every entry name is appended to that path.
  const std::filesystem::path root = std::filesystem::canonical(folder, ec);
  if (ec) return fail("cannot resolve " + folder.string() + ": " + ec.message());

  ArchiveReader reader(archive_read_new());
  DiskWriter writer(archive_write_disk_new());
  if (!reader || !writer) return fail("out of memory opening the ZIP archive");
  archive_read_support_format_zip(reader.get());

  // libarchive resolves relative names against the process's working folder,
  // which a multi-threaded program must not change. So entries get the
  // absolute folder as prefix after their own names were checked for absolute
  // paths and "..", and libarchive still refuses ".." and symlinks on the way.
  const int flags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;
  if (archive_write_disk_set_options(writer.get(), flags) != ARCHIVE_OK) {
    return fail("cannot set up extraction: " + archive_error(writer.get()));
  }
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return fail("not a readable ZIP archive: " + archive_error(reader.get()));
  }

  std::vector<std::filesystem::path> files;
  archive_entry* entry = nullptr;
  while (true) {
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Warnings are tolerated. Only results below ARCHIVE_WARN, i.e. ARCHIVE_FAILED and
    // ARCHIVE_FATAL, stop the extraction.
    if (rc < ARCHIVE_WARN)
      return fail("cannot read the ZIP archive: " + archive_error(reader.get()));

    const char* raw_name = archive_entry_pathname(entry);
    std::string name = raw_name ? raw_name : "";
    // The name is checked before the type test, so an unsafe name fails the extraction even on an
    // entry that would be skipped.
    if (!is_safe_entry_name(name)) return fail("unsafe path in the ZIP archive: " + name);

    const auto type = archive_entry_filetype(entry);
    // Skipped entries are never read. The next archive_read_next_header call moves past their
    // data.
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry)) continue;

    archive_entry_set_pathname(entry, (root / name).c_str());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
      return fail("cannot unpack " + name + ": " + archive_error(writer.get()));
    }
    if (type == AE_IFREG) {
      const void* block;
      size_t size;
      la_int64_t offset;
      // Each block carries its own offset, so it is written at its place in the file. The loop
      // ends on ARCHIVE_EOF, and any other code, warnings included, fails below.
      while ((rc = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
          return fail("cannot write " + name + ": " + archive_error(writer.get()));
        }
      }
      if (rc != ARCHIVE_EOF)
        return fail("cannot read " + name + ": " + archive_error(reader.get()));
      // Files are recorded relative, as named in the archive. Directories are created but not
      // listed.
      files.emplace_back(name);
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      return fail("cannot finish " + name + ": " + archive_error(writer.get()));
    }
  }
  // Closing the writer can still fail, and that fails the extraction even after every entry was
  // written.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return fail("cannot finish unpacking: " + archive_error(writer.get()));
  }
  return files;
}

}  // namespace kx::updates
