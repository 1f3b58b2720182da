/*
 * Keeps player accounts, their results and their sign-in tokens in SQLite, through a pool of
 * connections whose statements are prepared ahead. A call borrows a Lease, binds and steps
 * statements through it, and the Lease's destructor resets them and gives the connection back.
 * Writes made of several statements go through inTransaction, which opens a transaction, or a
 * savepoint when inOneCommit already holds one on this thread. borrow() learns of that gathering
 * commit from two thread-local variables, so the write methods need no parameter for it.
 */
#include "server/web/accountStore.h"

#include <sodium.h>
#include <sqlite3.h>

#include <array>
#include <utility>

namespace web {

namespace {

// Every statement the store runs, prepared once per connection; values are always bound.
enum Stmt : std::size_t {
    begin,
    commit,
    rollback,
    takenCheck,
    insertPlayer,
    selectByName,
    selectByEmail,
    insertSession,
    purgeSessions,
    countWin,
    countLoss,
    countPoints,
    savepoint,
    release,
    rollbackTo,
    stmtCount
};

// The order must match Stmt, whose enumerators index this array. BEGIN IMMEDIATE takes the write
// lock at the start, so the wait for another writer comes before any work is done. The three
// UPDATEs test name, token and expiry in the statement that counts, which leaves no gap between
// check and change.
constexpr const char* stmtText[stmtCount] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT 1 FROM players WHERE playername = ?1 OR email = ?2 LIMIT 1",
    "INSERT INTO players(playername, email, country, pwhash, created) VALUES(?1, ?2, ?3, ?4, ?5)",
    "SELECT id, pwhash, playername, country, wins, losts, points FROM players WHERE playername = ?1",
    "SELECT id, pwhash, playername, country, wins, losts, points FROM players WHERE email = ?1",
    "INSERT INTO sessions(tokenhash, player, expires) VALUES(?1, ?2, ?3)",
    "DELETE FROM sessions WHERE expires <= ?1",
    "UPDATE players SET wins = wins + 1 WHERE playername = ?1 AND id = "
    "(SELECT player FROM sessions WHERE tokenhash = ?2 AND expires > ?3)",
    "UPDATE players SET losts = losts + 1 WHERE playername = ?1 AND id = "
    "(SELECT player FROM sessions WHERE tokenhash = ?2 AND expires > ?3)",
    "UPDATE players SET points = points + ?4 WHERE playername = ?1 AND id = "
    "(SELECT player FROM sessions WHERE tokenhash = ?2 AND expires > ?3)",
    "SAVEPOINT one",
    "RELEASE one",
    "ROLLBACK TO one",
};

// Version 1 of the schema. E-mail addresses are unique without regard to letter case.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS players(
  id INTEGER PRIMARY KEY,
  playername TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  country TEXT NOT NULL,
  pwhash TEXT NOT NULL,
  wins INTEGER NOT NULL DEFAULT 0,
  losts INTEGER NOT NULL DEFAULT 0,
  points INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions(
  tokenhash BLOB PRIMARY KEY,
  player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  expires INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessionsByExpiry ON sessions(expires);
PRAGMA user_version = 1;
)sql";

// Wall-clock time, because expiry times are stored and must keep their meaning across restarts.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Tokens are stored only as their BLAKE2b digest: a copy of the database signs nobody in.
std::array<unsigned char, 32> tokenDigest(std::string_view token) {
    std::array<unsigned char, 32> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return digest;
}

// 32 random bytes make a token of 64 hex characters; applyResult refuses any other length.
constexpr std::size_t tokenBytes = 32;

}  // namespace

struct AccountStore::Connection {
    sqlite3* db = nullptr;
    std::array<sqlite3_stmt*, stmtCount> stmts{};

    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones. Both calls accept null, so a connection whose opening or preparing stopped half-way is
    // cleaned up here too.
    ~Connection() {
        for (auto* s : stmts) sqlite3_finalize(s);
        sqlite3_close(db);
    }

    // Copies SQLite's message into the exception before unwinding can close the connection that
    // owns it. db is null when SQLite could not even allocate a handle.
    [[noreturn]] void fail(const char* what) const {
        throw StoreError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
    }

    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("database set-up");
    }
};

namespace {
// The connection of the commit the calling thread is gathering writes into (see inOneCommit).
thread_local const AccountStore* batchStore = nullptr;
thread_local AccountStore::Connection* batchConnection = nullptr;
}  // namespace

// One borrowed connection and the statement in use; the statement is reset on every use. Inside
// inOneCommit it is the gathering commit's connection, lent rather than owned.
class AccountStore::Lease {
public:
    Lease(AccountStore& store, std::unique_ptr<Connection> conn)
        : store_(store), owned_(std::move(conn)), conn_(owned_.get()) {}
    Lease(AccountStore& store, Connection* lent) : store_(store), conn_(lent) {}
    Lease(Lease&&) = default;
    ~Lease() {
        if (!conn_) return;
        // A statement left on a row would keep its read snapshot open while the connection idles.
        for (auto* s : conn_->stmts) sqlite3_reset(s);
        if (!owned_) return;
        // The pool has no upper limit: it grows to the largest number of connections that were out
        // at the same moment.
        std::lock_guard lock(store_.poolMutex_);
        store_.idle_.push_back(std::move(owned_));
    }
    bool lent() const { return !owned_; }

    // Binds the values in order (?1, ?2, ...) to a freshly reset statement.
    template <typename... Values>
    sqlite3_stmt* use(Stmt which, const Values&... values) {
        sqlite3_stmt* s = conn_->stmts[which];
        // A statement that has been stepped refuses new bindings until it is reset. The reset's
        // return code only repeats the error of the last step, so it is ignored.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        // SQLite numbers parameters from 1 and the comma fold runs left to right, so the first
        // value lands in ?1, the second in ?2.
        int index = 0;
        (bindOne(s, ++index, values), ...);
        return s;
    }

    // SQLITE_ROW, SQLITE_DONE or a constraint failure; anything else throws.
    int step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        // Extended codes are switched on, so a constraint failure carries its kind in the higher
        // bits: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. A busy
        // time-out ends in fail().
        if (rc == SQLITE_ROW || rc == SQLITE_DONE || (rc & 0xff) == SQLITE_CONSTRAINT) return rc;
        conn_->fail("database");
    }

    void run(Stmt which) {
        if (step(use(which)) != SQLITE_DONE) conn_->fail("database");
    }

    int changes() const { return sqlite3_changes(conn_->db); }
    Connection* connection() const { return conn_; }
    std::int64_t lastRowId() const { return sqlite3_last_insert_rowid(conn_->db); }

private:
    // The length is passed because a string_view need not end in a zero byte. SQLITE_TRANSIENT
    // makes SQLite copy the bytes, so the caller's buffer may go before the step.
    void bindOne(sqlite3_stmt* s, int i, std::string_view v) {
        check(sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    void bindOne(sqlite3_stmt* s, int i, std::int64_t v) { check(sqlite3_bind_int64(s, i, v)); }
    void bindOne(sqlite3_stmt* s, int i, const std::array<unsigned char, 32>& v) {
        check(sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    void check(int rc) {
        if (rc != SQLITE_OK) conn_->fail("database binding");
    }

    AccountStore& store_;
    // Must stay declared before conn_: members are initialised in declaration order, and the first
    // constructor reads owned_ to set conn_.
    std::unique_ptr<Connection> owned_;
    Connection* conn_ = nullptr;
};

AccountStore::AccountStore(const std::filesystem::path& dbPath, std::chrono::milliseconds busyTimeout,
                           std::chrono::seconds tokenLifetime)
    : path_(dbPath), busyTimeout_(busyTimeout), tokenLifetime_(tokenLifetime) {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) throw StoreError("libsodium cannot start");
    if (path_.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path_.parent_path(), ec);
        if (ec)
            throw StoreError("cannot make the database folder " + path_.parent_path().string() + ": " +
                             ec.message());
    }
    // The first connection sets the database up; it then joins the pool.
    borrow();
}

// Defined here because destroying idle_ needs the complete Connection type.
AccountStore::~AccountStore() = default;

// Tries the thread's gathering commit, then an idle connection, then opens a new one. The mutex
// covers only the pool, so a slow opening does not hold up other threads.
AccountStore::Lease AccountStore::borrow() {
    if (batchStore == this) return Lease(*this, batchConnection);
    {
        std::lock_guard lock(poolMutex_);
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(conn));
        }
    }
    auto conn = std::make_unique<Connection>();
    // NOMUTEX drops SQLite's own locking per connection, which relies on a connection being used
    // by one thread at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &conn->db, flags, nullptr) != SQLITE_OK)
        conn->fail("cannot open the database");
    sqlite3_extended_result_codes(conn->db, 1);
    sqlite3_busy_timeout(conn->db, static_cast<int>(busyTimeout_.count()));
    conn->exec("PRAGMA journal_mode = WAL");
    // FULL: a commit is on disk before its reply goes out, so a crash loses nothing acknowledged.
    conn->exec("PRAGMA synchronous = FULL");
    // Holds for this connection only, so each new one needs it. Without it ON DELETE CASCADE does
    // nothing and a session could name a player that does not exist.
    conn->exec("PRAGMA foreign_keys = ON");
    // Must come before the loop below, as preparing a statement fails while its tables are
    // missing.
    conn->exec(schema);
    for (std::size_t i = 0; i < stmtCount; ++i) {
        if (sqlite3_prepare_v3(conn->db, stmtText[i], -1, SQLITE_PREPARE_PERSISTENT, &conn->stmts[i],
                               nullptr) != SQLITE_OK) {
            conn->fail("database statement");
        }
    }
    return Lease(*this, std::move(conn));
}

// The answer can be out of date by the time addPlayer runs; the unique constraints have the last
// word there. Names compare with letter case: "Ann" does not block "ann".
bool AccountStore::nameOrEmailTaken(std::string_view playername, std::string_view email) {
    auto lease = borrow();
    return lease.step(lease.use(takenCheck, playername, email)) == SQLITE_ROW;
}

namespace {

std::string newToken() {
    std::array<unsigned char, tokenBytes> raw{};
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex also writes a closing zero, hence 65 characters here and the pop_back to 64.
    std::string hex(raw.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

// Runs body inside BEGIN IMMEDIATE ... COMMIT (one disk sync for all its writes); body returns
// false to roll back. A throw rolls back too. Inside a gathering commit the body is a savepoint of
// it instead: rolled back alone, committed with the others.
template <typename Lease, typename Body>
bool inTransaction(Lease& lease, Body&& body) {
    // SQLite refuses a BEGIN inside a transaction, so the body gets a savepoint.
    if (lease.lent()) {
        lease.run(savepoint);
        try {
            const bool keep = body();
            // ROLLBACK TO undoes the writes but leaves the savepoint open, so the release follows
            // in both cases.
            if (!keep) lease.run(rollbackTo);
            lease.run(release);
            return keep;
        } catch (...) {
            // Stepped directly, not through run(), so that a failing clean-up cannot replace the
            // exception being rethrown.
            sqlite3_step(lease.use(rollbackTo));
            sqlite3_step(lease.use(release));
            throw;
        }
    }
    // Outside the try: when BEGIN fails there is no transaction to roll back.
    lease.run(begin);
    try {
        if (!body()) {
            lease.run(rollback);
            return false;
        }
        lease.run(commit);
        return true;
    } catch (...) {
        // Also reached when COMMIT fails, which can leave the transaction open; the connection
        // must not go back to the pool like that.
        sqlite3_step(lease.use(rollback));
        throw;
    }
}

}  // namespace

// Account and first token are written together, so a failure to store the token leaves no account
// behind. The returned record's counts are zero, like the table's defaults.
std::optional<AccountStore::Created> AccountStore::addPlayer(std::string_view playername, std::string_view email,
                                                             std::string_view country,
                                                             std::string_view passwordHash) {
    auto lease = borrow();
    const auto now = nowSeconds();
    const auto token = newToken();
    const bool added = inTransaction(lease, [&] {
        // A unique name or address already taken fails the insert: the registration lost a race.
        if (lease.step(lease.use(insertPlayer, playername, email, country, passwordHash, now)) != SQLITE_DONE) {
            return false;
        }
        // The row id is read before storeToken makes its own insert, which would replace it.
        storeToken(lease, token, lease.lastRowId(), now);
        return true;
    });
    if (!added) return std::nullopt;
    return Created{PlayerRecord{std::string(playername), std::string(country)}, token};
}

// Call inside a transaction: the throw is what undoes the caller's earlier writes, for instance
// when playerId does not exist. With now 1000 and a lifetime of 3600, expires is 4600: the token
// works at 4599 and no longer at 4600.
void AccountStore::storeToken(Lease& lease, const std::string& token, std::int64_t playerId, std::int64_t now) {
    if (lease.step(lease.use(insertSession, tokenDigest(token), playerId, now + tokenLifetime_.count())) !=
        SQLITE_DONE) {
        throw StoreError("cannot store a sign-in token");
    }
}

namespace {

// The text is fetched before its length, so that the byte count belongs to the UTF-8 form. The
// copy is needed because a reset or further step ends the life of SQLite's buffer. NULL gives an
// empty string.
std::string columnText(sqlite3_stmt* s, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

}  // namespace

// which must be selectByName or selectByEmail: the column numbers below follow their shared SELECT
// list. It is an int because Stmt is known only in this source file.
std::optional<StoredLogin> AccountStore::findLogin(int which, std::string_view key) {
    auto lease = borrow();
    sqlite3_stmt* s = lease.use(static_cast<Stmt>(which), key);
    if (lease.step(s) != SQLITE_ROW) return std::nullopt;
    return StoredLogin{sqlite3_column_int64(s, 0), columnText(s, 1),
                       PlayerRecord{columnText(s, 2), columnText(s, 3), sqlite3_column_int64(s, 4),
                                    sqlite3_column_int64(s, 5), sqlite3_column_int64(s, 6)}};
}

std::optional<StoredLogin> AccountStore::findByName(std::string_view playername) {
    return findLogin(selectByName, playername);
}

std::optional<StoredLogin> AccountStore::findByEmail(std::string_view email) {
    return findLogin(selectByEmail, email);
}

std::string AccountStore::openSession(std::int64_t playerId) {
    auto lease = borrow();
    const auto now = nowSeconds();
    const auto token = newToken();
    inTransaction(lease, [&] {
        // Clears expired tokens of all players. Live tokens of this player stay, so several
        // sign-ins can exist side by side.
        lease.step(lease.use(purgeSessions, now));
        storeToken(lease, token, playerId, now);
        return true;
    });
    return token;
}

bool AccountStore::applyResult(std::string_view token, std::string_view playername, ResultKind kind,
                               std::int64_t points) {
    // Refuses a malformed token before a connection is borrowed.
    if (token.size() != tokenBytes * 2) return false;
    auto lease = borrow();
    const auto digest = tokenDigest(token);
    const auto now = nowSeconds();
    sqlite3_stmt* s = nullptr;
    switch (kind) {
        case ResultKind::win:
            s = lease.use(countWin, playername, digest, now);
            break;
        case ResultKind::lost:
            s = lease.use(countLoss, playername, digest, now);
            break;
        case ResultKind::points:
            s = lease.use(countPoints, playername, digest, now, points);
            break;
    }
    // No row matches when the token is unknown, expired or another player's. Matched rows count
    // even if their values stay the same, so adding 0 points still returns true.
    return lease.step(s) == SQLITE_DONE && lease.changes() == 1;
}

}  // namespace web

namespace web {

void AccountStore::inOneCommit(const std::function<void()>& writes) {
    auto lease = borrow();
    // A nested call joins the outer commit without a savepoint of its own: if the outer writes
    // catch its throw, the writes it had finished stay.
    if (lease.lent()) {
        writes();
        return;
    }
    lease.run(begin);
    // Seen by this thread only. A write made from another thread is not part of this commit and
    // would wait for the lock held here.
    batchStore = this;
    batchConnection = lease.connection();
    try {
        writes();
        // Cleared on both paths before the lease ends; otherwise a later borrow() would lend a
        // connection that is already back in the pool.
        batchStore = nullptr;
        batchConnection = nullptr;
        lease.run(commit);
    } catch (...) {
        batchStore = nullptr;
        batchConnection = nullptr;
        sqlite3_step(lease.use(rollback));
        throw;
    }
}

}  // namespace web
