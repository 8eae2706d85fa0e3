#pragma once

// UTS #46 through the ICU the process already has. WebKit links the system's ICU, whose soname
// changes with every Debian release (libicuuc.so.72, .76, ...), so the shell finds it at run time
// instead of naming one version at link time. ICU's headers give the types and constants only.

#include <unicode/uidna.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kx::url::detail {

// The three ICU functions the URL parser needs, with the types ICU declares for them.
struct IcuIdnaFunctions {
  decltype(&uidna_openUTS46) open_uts46 = nullptr;
  decltype(&uidna_nameToASCII_UTF8) name_to_ascii_utf8 = nullptr;
  decltype(&uidna_close) close = nullptr;
};

// ICU's major version from a libicuuc file name ("/usr/lib/.../libicuuc.so.72" or
// "libicuuc.so.72.1" give 72); nullopt for any other name.
std::optional<int> icu_major_version(std::string_view path);

// Finds a symbol in one library; nullptr when it has none of that name.
using SymbolLookup = std::function<void*(const char* name)>;

// Binds the functions of an ICU of major version `major`: its C names carry the version
// ("uidna_openUTS46_72") unless it was built without renaming. nullopt when any is missing.
std::optional<IcuIdnaFunctions> bind_icu_idna(const SymbolLookup& lookup, int major);

// The UTS #46 processor with the options the URL Standard asks for. Immutable once opened, so
// one is shared between threads.
class Uts46 {
 public:
  // nullopt when ICU cannot open the processor.
  static std::optional<Uts46> open(const IcuIdnaFunctions& icu);
  Uts46(Uts46&& other) noexcept;
  Uts46& operator=(Uts46&&) = delete;
  Uts46(const Uts46&) = delete;
  ~Uts46();

  // The URL Standard's domain to ASCII with CheckHyphens and VerifyDnsLength off.
  Result<std::string> to_ascii(std::string_view domain) const;

 private:
  Uts46(const IcuIdnaFunctions& icu, UIDNA* idna) : icu_(icu), idna_(idna) {}
  IcuIdnaFunctions icu_;
  UIDNA* idna_;
};

// The process's processor, made at first use: from an ICU already loaded (WebKit's), else from
// the newest libicuuc.so.N installed. nullptr when there is no usable ICU; then only domains
// that need no IDNA processing parse.
const Uts46* process_uts46();

}  // namespace kx::url::detail
