/*
 * Serializes a URL's origin, dropping its path, query and fragment.
 */
#include "shell/origin_text.h"

namespace kx::shell {

std::string origin_text(const url::Url& u) {
  return url::origin_of(u).serialize();
}

}  // namespace kx::shell
