// The accounts, their results and their sign-in tokens, in one SQLite database (WAL mode, so that
// readers never wait; writers wait up to the busy time-out for each other). Safe to use from many
// threads at once: each call borrows a connection of its own from a small pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// A database fault (not a refused request): the caller answers with a server error.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a reply may show of an account.
struct PlayerRecord {
    std::string playername;
    std::string country;
    std::int64_t wins = 0;
    std::int64_t losts = 0;
    std::int64_t points = 0;
};

// An account as a login needs it.
struct StoredLogin {
    std::int64_t id = 0;
    std::string passwordHash;
    PlayerRecord record;
};

enum class ResultKind { win, lost, points };

class AccountStore {
public:
    // Opens (or creates, with its folder) the database; throws StoreError.
    AccountStore(const std::filesystem::path& dbPath, std::chrono::milliseconds busyTimeout,
                 std::chrono::seconds tokenLifetime);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // True when an account has this name, or this e-mail address compared without letter case.
    bool nameOrEmailTaken(std::string_view playername, std::string_view email);

    // Creates the account and its first sign-in token; nothing when the name or the e-mail address
    // is taken (also by a registration that won the race).
    struct Created {
        PlayerRecord record;
        std::string token;
    };
    std::optional<Created> addPlayer(std::string_view playername, std::string_view email,
                                     std::string_view country, std::string_view passwordHash);

    std::optional<StoredLogin> findByName(std::string_view playername);
    std::optional<StoredLogin> findByEmail(std::string_view email);

    // A new sign-in token for the account, valid for the token lifetime. Expired tokens go.
    std::string openSession(std::int64_t playerId);

    // Counts a win, a loss or points for playername, only when token is a live token of that very
    // account; false (and nothing changed) otherwise.
    bool applyResult(std::string_view token, std::string_view playername, ResultKind kind,
                     std::int64_t points = 0);

    // Runs writes (calls of the methods above, from this thread) in one transaction with one
    // commit: one disk sync for them all. Each write that keeps a transaction of its own becomes a
    // savepoint, rolled back alone when it refuses or throws; a throw out of `writes` or a failed
    // commit rolls back everything and is rethrown (StoreError), so nothing is acknowledged unless
    // it is on disk.
    void inOneCommit(const std::function<void()>& writes);

    struct Connection;

private:
    class Lease;
    Lease borrow();
    std::optional<StoredLogin> findLogin(int which, std::string_view key);
    void storeToken(Lease& lease, const std::string& token, std::int64_t playerId, std::int64_t now);

    std::filesystem::path path_;
    std::chrono::milliseconds busyTimeout_;
    std::chrono::seconds tokenLifetime_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace web
