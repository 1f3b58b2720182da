// Argon2id password hashes in the usual encoded form ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"),
// the same strings libsodium's crypto_pwhash_str writes and reads.
//
// Each calling thread keeps the memory of its last hash and reuses it: one hash then costs its
// passes over memory, not a fresh 64 MiB mapping (zeroed page by page) and its unmapping, which
// with many hashing threads at once serialise on the process's address space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// A new hash of password with a random salt; nothing when the memory cannot be had.
std::optional<std::string> hashPassword(std::string_view password, unsigned long long passes,
                                        std::size_t memoryBytes);

// True when password matches encoded; false for a wrong password or a string that is no hash.
bool verifyPassword(std::string_view encoded, std::string_view password);

// Gives the calling thread's kept hash memory back to the system (an idle worker does).
void releaseHashMemory();

}  // namespace web
