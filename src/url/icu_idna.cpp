#include "url/icu_idna.h"

#include <dlfcn.h>
#include <link.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

namespace kx::url::detail {
namespace {

// Debian 12 has ICU 72 and Debian 13 ICU 76; the range leaves room on both sides without
// probing names no ICU will have.
constexpr int kOldestIcu = 60;
constexpr int kNewestIcu = 99;

std::string soname(int major) {
  return "libicuuc.so." + std::to_string(major);
}

// The newest ICU the dynamic loader already holds: WebKit's, in the shell.
std::optional<int> loaded_icu_major() {
  std::optional<int> newest;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& found = *static_cast<std::optional<int>*>(data);
        if (info->dlpi_name == nullptr) return 0;
        const auto major = icu_major_version(info->dlpi_name);
        if (major && *major >= kOldestIcu && *major <= kNewestIcu && (!found || *major > *found))
          found = major;
        return 0;
      },
      &newest);
  return newest;
}

// Only sonames made here are opened, so the loader's own search path (never a path from
// input) decides which file that is. The handle is never closed: the functions taken from
// it serve for the rest of the process.
std::optional<IcuIdnaFunctions> bind_library(int major, int mode) {
  void* library = dlopen(soname(major).c_str(), mode);
  if (library == nullptr) return std::nullopt;
  auto bound = bind_icu_idna([library](const char* name) { return dlsym(library, name); }, major);
  if (!bound) dlclose(library);
  return bound;
}

std::optional<IcuIdnaFunctions> find_process_icu() {
  if (const auto major = loaded_icu_major()) {
    // RTLD_NOLOAD: a handle on the copy already there, never a second one.
    if (auto bound = bind_library(*major, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) return bound;
  }
  for (int major = kNewestIcu; major >= kOldestIcu; --major) {
    if (auto bound = bind_library(major, RTLD_NOW | RTLD_LOCAL)) return bound;
  }
  return std::nullopt;
}

// Errors that belong to checks the URL Standard switches off (CheckHyphens and
// VerifyDnsLength); ICU reports them regardless.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

std::optional<int> icu_major_version(std::string_view path) {
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  constexpr std::string_view prefix = "libicuuc.so.";
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  int major = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), major);
  if (error != std::errc{} || end == name.data() || major <= 0) return std::nullopt;
  // Nothing or a minor version ("72.1") may follow, nothing else.
  if (end != name.data() + name.size() && *end != '.') return std::nullopt;
  return major;
}

std::optional<IcuIdnaFunctions> bind_icu_idna(const SymbolLookup& lookup, int major) {
  const std::string suffix = "_" + std::to_string(major);
  const auto find = [&](const std::string& name) {
    void* symbol = lookup((name + suffix).c_str());
    return symbol != nullptr ? symbol : lookup(name.c_str());
  };
  void* open = find("uidna_openUTS46");
  void* to_ascii = find("uidna_nameToASCII_UTF8");
  void* close = find("uidna_close");
  if (open == nullptr || to_ascii == nullptr || close == nullptr) return std::nullopt;
  // dlsym's answer for a function: POSIX guarantees the conversion.
  IcuIdnaFunctions icu;
  icu.open_uts46 = reinterpret_cast<decltype(icu.open_uts46)>(open);
  icu.name_to_ascii_utf8 = reinterpret_cast<decltype(icu.name_to_ascii_utf8)>(to_ascii);
  icu.close = reinterpret_cast<decltype(icu.close)>(close);
  return icu;
}

std::optional<Uts46> Uts46::open(const IcuIdnaFunctions& icu) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna =
      icu.open_uts46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                         UIDNA_NONTRANSITIONAL_TO_UNICODE,
                     &status);
  if (U_FAILURE(status) || idna == nullptr) {
    if (idna != nullptr) icu.close(idna);
    return std::nullopt;
  }
  return Uts46(icu, idna);
}

Uts46::Uts46(Uts46&& other) noexcept
    : icu_(other.icu_), idna_(std::exchange(other.idna_, nullptr)) {}

Uts46::~Uts46() {
  if (idna_ != nullptr) icu_.close(idna_);
}

Result<std::string> Uts46::to_ascii(std::string_view domain) const {
  // ICU counts in int32_t; such a domain is far beyond any usable length anyway.
  if (domain.size() > (std::numeric_limits<int32_t>::max() - 32) / 4)
    return fail("domain too long");
  std::string out(domain.size() + 32, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        icu_.name_to_ascii_utf8(idna_, domain.data(), static_cast<int32_t>(domain.size()),
                                out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return fail("domain name could not be processed");
    if ((info.errors & ~kIgnoredIdnaErrors) != 0) return fail("invalid domain name");
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return fail("domain name could not be processed");
}

const Uts46* process_uts46() {
  static const std::optional<Uts46> instance = []() -> std::optional<Uts46> {
    const auto icu = find_process_icu();
    if (!icu) return std::nullopt;
    return Uts46::open(*icu);
  }();
  return instance ? &*instance : nullptr;
}

}  // namespace kx::url::detail
