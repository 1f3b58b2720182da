/*
 * Makes and checks Argon2id password hashes, including the encoded text they are stored as.
 * hashPassword and verifyPassword both go through derive, which runs argon2 on the calling
 * thread's arena. The cost numbers travel inside the string, so a hash still verifies after the
 * configured cost has changed. The arena grows when a hash needs more than it holds and stays
 * allocated until releaseHashMemory or the end of the thread; being thread-local, it needs no
 * lock.
 */
#include "server/web/passwordHash.h"

#include <argon2.h>
#include <sodium.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace web {

namespace {

constexpr std::size_t saltBytes = 16;
constexpr std::size_t digestBytes = 32;
constexpr std::string_view prefix = "$argon2id$v=19$";

// The thread's reused hash memory; libargon2 asks for it through the context's allocator.
struct Arena {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    ~Arena() { std::free(data); }
};
thread_local Arena arena;

// The old block is freed before the larger one is requested: its contents are not needed, and
// holding both would raise the peak. If the allocation fails, data is null and size 0, so a later
// call starts from an empty arena.
int takeArena(std::uint8_t** memory, std::size_t bytes) {
    if (arena.size < bytes) {
        std::free(arena.data);
        arena.size = 0;
        // Aligned for the block copies; its pages stay mapped between hashes.
        arena.data = static_cast<std::uint8_t*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
        if (!arena.data) return ARGON2_MEMORY_ALLOCATION_ERROR;
        arena.size = bytes;
    }
    *memory = arena.data;
    return ARGON2_OK;
}

// argon2 calls this when a hash ends; leaving the block alone is what lets the thread's next hash
// reuse it.
void keepArena(std::uint8_t*, std::size_t) {}

bool derive(std::string_view password, const std::uint8_t* salt, std::size_t saltSize, std::uint32_t passes,
            std::uint32_t kib, std::uint32_t lanes, std::uint8_t* out, std::size_t outSize) {
    argon2_context c{};
    c.out = out;
    c.outlen = static_cast<std::uint32_t>(outSize);
    // The cast only fits the struct's type: without the flag that clears the password, argon2 does
    // not write to these bytes.
    c.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
    c.pwdlen = static_cast<std::uint32_t>(password.size());
    c.salt = const_cast<std::uint8_t*>(salt);
    c.saltlen = static_cast<std::uint32_t>(saltSize);
    c.t_cost = passes;
    c.m_cost = kib;
    c.lanes = lanes;
    c.threads = 1;
    c.version = ARGON2_VERSION_13;
    c.allocate_cbk = takeArena;
    c.free_cbk = keepArena;
    c.flags = ARGON2_DEFAULT_FLAGS;
    return argon2_ctx(&c, Argon2_id) == ARGON2_OK;
}

std::string base64(const std::uint8_t* data, std::size_t size) {
    // The length macro counts the NUL: 16 salt bytes need 22 characters plus one, 32 digest bytes
    // 43 plus one.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    out.pop_back();  // the terminating NUL
    return out;
}

bool unbase64(std::string_view text, std::vector<std::uint8_t>& out) {
    out.resize(text.size());
    std::size_t size = 0;
    // With no end pointer passed, a character outside the alphabet fails the whole decode instead
    // of ending it early.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0) {
        return false;
    }
    out.resize(size);
    return true;
}

// "name=<digits>" at the front of text, then one separator; the rest is left in text.
bool takeNumber(std::string_view& text, std::string_view name, char separator, std::uint32_t& value) {
    if (text.substr(0, name.size()) != name) return false;
    text.remove_prefix(name.size());
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits that run to the end of text leave no separator to read, so that test must come before
    // *end.
    if (ec != std::errc{} || end == text.data() || end == text.data() + text.size() || *end != separator)
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

}  // namespace

std::optional<std::string> hashPassword(std::string_view password, unsigned long long passes,
                                        std::size_t memoryBytes) {
    std::uint8_t salt[saltBytes];
    std::uint8_t digest[digestBytes];
    randombytes_buf(salt, sizeof salt);
    // 67108864 bytes become 65536 KiB; the same figure goes into the string, or verifyPassword
    // would derive another digest.
    const auto kib = static_cast<std::uint32_t>(memoryBytes / 1024);
    if (!derive(password, salt, sizeof salt, static_cast<std::uint32_t>(passes), kib, 1, digest, sizeof digest))
        return std::nullopt;
    return std::string(prefix) + "m=" + std::to_string(kib) + ",t=" + std::to_string(passes) + ",p=1$" +
           base64(salt, sizeof salt) + "$" + base64(digest, sizeof digest);
}

bool verifyPassword(std::string_view encoded, std::string_view password) {
    std::string_view rest = encoded;
    std::uint32_t kib = 0, passes = 0, lanes = 0;
    if (rest.substr(0, prefix.size()) != prefix) {
        // Not an Argon2id string of our own making (an older kind): libsodium reads those.
        const std::string copy(encoded);
        return crypto_pwhash_str_verify(copy.c_str(), password.data(), password.size()) == 0;
    }
    rest.remove_prefix(prefix.size());
    if (!takeNumber(rest, "m=", ',', kib) || !takeNumber(rest, "t=", ',', passes) ||
        !takeNumber(rest, "p=", '$', lanes) || lanes != 1) {
        return false;
    }
    const auto dollar = rest.find('$');
    std::vector<std::uint8_t> salt, expected;
    if (dollar == std::string_view::npos || !unbase64(rest.substr(0, dollar), salt) ||
        !unbase64(rest.substr(dollar + 1), expected) || expected.size() < 16 || expected.size() > 64 ||
        salt.size() < 8) {
        return false;
    }
    std::vector<std::uint8_t> actual(expected.size());
    if (!derive(password, salt.data(), salt.size(), passes, kib, lanes, actual.data(), actual.size())) return false;
    return sodium_memcmp(actual.data(), expected.data(), actual.size()) == 0;
}

void releaseHashMemory() {
    std::free(arena.data);
    // Without the reset, the next takeArena would hand out freed memory or the destructor would
    // free it twice.
    arena.data = nullptr;
    arena.size = 0;
}

}  // namespace web
