#pragma once
// The game's one protected secret (the stored password for automatic sign-in), kept in the desktop's
// Secret Service keyring through libsecret. Without a keyring every call fails with an error; the
// secret is never written to a plain file instead.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// What a read gives: the secret, nothing stored (no secret, no error), or an error.
struct SecretRead {
    std::optional<std::string> secret;
    std::string error;  ///< "" unless the keyring could not be used.
};

/// Keeps `secret`, replacing the one kept before. Returns "" on success, else the error text.
std::string keepSecret(std::string_view secret);

/// Reads the kept secret.
SecretRead readSecret();

/// Removes the kept secret. Returns "" on success (also when none was kept), else the error text.
std::string removeSecret();

}  // namespace platform
