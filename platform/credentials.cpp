/*
 * Stores, looks up and clears one keyring item through libsecret's blocking calls. All three
 * operations pass the same schema and `item` attribute, which is how a read or removal finds what
 * was stored; changing either one loses sight of an item kept earlier. Failures come back as text
 * through `takeError`.
 */
#include "platform/credentials.h"

#include <libsecret/secret.h>

namespace platform {

namespace {

// The game's entry: one item of this schema, told apart by the fixed attribute below.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.kolvane.Game",
        SECRET_SCHEMA_NONE,
        {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

constexpr const char* itemName = "password";

// Takes the error's text and frees it; "" without one.
std::string takeError(GError* error, const char* fallback) {
    if (!error) return fallback ? fallback : "";
    std::string text = error->message ? error->message : "keyring error";
    g_error_free(error);
    return text;
}

}  // namespace

std::string keepSecret(std::string_view secret) {
    // The secret is passed on as a C string, which ends at the first NUL: "ab", NUL, "cd" would be
    // stored as "ab".
    if (secret.find('\0') != std::string_view::npos) return "a secret may not hold a NUL character";
    std::string text(secret);
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Kolvane sign-in",
                                                 text.c_str(), nullptr, &error, "item", itemName, nullptr);
    return takeError(error, stored ? nullptr : "the keyring refused to store the secret");
}

SecretRead readSecret() {
    SecretRead result;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "item", itemName, nullptr);
    if (error) {
        result.error = takeError(error, nullptr);
        return result;
    }
    // No result and no error means nothing is kept, so both fields stay empty.
    if (found) {
        result.secret = std::string(found);
        secret_password_free(found);
    }
    return result;
}

std::string removeSecret() {
    GError* error = nullptr;
    // The call's own result is ignored, so finding nothing to remove counts as success.
    secret_password_clear_sync(schema(), nullptr, &error, "item", itemName, nullptr);
    return takeError(error, nullptr);
}

}  // namespace platform
