#pragma once
// MD5 digests (OpenSSL's EVP interface), used for fresh ids, not for security.
#include <string>
#include <string_view>

namespace platform {

/// The MD5 digest of `text` as 32 lower-case hexadecimal characters.
std::string md5Hex(std::string_view text);

}  // namespace platform
