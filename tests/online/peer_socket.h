/*
 * Runs a matchmaking handshake from the client side, over JSON text framed by start and end
 * markers. Progress comes from the test calling `announce` and then `pump` repeatedly: `pump`
 * drains the socket and feeds each lobby message to `onMain`, which answers through the same
 * socket. The usual path is Available, ConfirmAvailable, Available again, Offer, Deal, NewChannel.
 * `moveTo` ends it by swapping the lobby connection for one to the match channel, after which
 * `pump` just announces the peer and collects messages.
 */
#pragma once
// A stand-in client of the hub for tests in one process with the game: a non-blocking loopback
// connection that subscribes to one channel, sends framed messages and cuts the frames it
// receives. `LobbyPeer` runs the lobby's rules on it, so that the game meets other clients.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class PeerSocket {
public:
    PeerSocket(int port, const std::string& channel) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        // Connects while the socket is still blocking, so the result is final here; a non-blocking
        // connect could return before completion and leave `ok_` false.
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
        sendRaw("__SUBSCRIBE__" + channel + "__ENDSUBSCRIBE__");
    }
    ~PeerSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns the descriptor, so a copy would close it twice.
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    bool ok() const { return ok_; }
    /// Writes all of `data`, waiting for room when the socket is full.
    bool sendRaw(const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE
            // would by default end the whole test process, game included.
            ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        return true;
    }
    bool send(nlohmann::json m) {
        m["timestamp"] = 0;
        return sendRaw("__JSON__START__" + m.dump() + "__JSON__END__");
    }
    /// The complete frames that have arrived since the last call (nothing waits).
    std::vector<nlohmann::json> receive() {
        char chunk[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // No data yet, a closed connection and an error all end the reading alike; frames
            // already buffered are still cut below.
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        std::vector<nlohmann::json> out;
        for (;;) {
            auto start = buffer_.find("__JSON__START__");
            if (start == std::string::npos) break;
            auto end = buffer_.find("__JSON__END__", start);
            // A frame without its end marker stays in `buffer_` until a later call brings the
            // rest.
            if (end == std::string::npos) break;
            // 15 and 13 are the lengths of the start and end markers, so the erase also drops
            // anything ahead of the frame.
            auto text = buffer_.substr(start + 15, end - start - 15);
            buffer_.erase(0, end + 13);
            // With exceptions off, bad JSON gives a discarded value, which fails `is_object` and
            // is skipped.
            auto v = nlohmann::json::parse(text, nullptr, false);
            if (v.is_object()) out.push_back(std::move(v));
        }
        return out;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::string buffer_;
};

/// Another waiting client, following the lobby's rules; then a member of its match channel.
class LobbyPeer {
public:
    LobbyPeer(int port, std::string id, int T, int maps) : port_(port), id_(std::move(id)), T_(T), maps_(maps) {
        main_ = std::make_unique<PeerSocket>(port, "main-channel");
    }
    const std::string& id() const { return id_; }
    // Needs the lobby connection, so call it only before the move to a match channel.
    void announce() { main_->send({{"action", "Available"}, {"id", id_}}); }

    /// Handles what has arrived.
    void pump() {
        if (main_)
            for (const auto& m : main_->receive()) {
                onMain(m);
                // `onMain` may have released `main_`; the remaining lobby messages are dropped
                // because replying to them would use a null pointer.
                if (!main_) break;
            }
        if (match_) {
            // Like the map vote screen: the row again and again, so a later subscriber sees it.
            if (joins_ < 12 && pumps_++ % 20 == 0) {
                ++joins_;
                match_->send({{"action", "Join"}, {"id", id_}, {"name", id_}});
            }
            for (const auto& m : match_->receive()) matchMessages.push_back(m);
        }
    }

    std::optional<std::string> channel;
    int map1 = 0, map2 = 0;
    std::vector<nlohmann::json> matchMessages;
    std::unique_ptr<PeerSocket> match_;

private:
    void to(const char* action, const std::string& who) {
        main_->send({{"action", action}, {"from", id_}, {"to", who}});
    }
    void onMain(const nlohmann::json& m) {
        const std::string action = m.value("action", "");
        const bool mine = m.value("to", "") == id_;
        if (action == "Available") {
            const std::string who = m.value("id", "");
            if (who == id_ || counted_.count(who)) return;
            counted_.insert(who);
            // `T_` counts other clients, not this one. With `T_` 3 and two deals made, n is 3, so
            // one new Available is enough to send another Offer.
            const int n = numDeals_ != 0 ? numDeals_ + 1 : static_cast<int>(counted_.size());
            if (n != T_ || deal_) return;
            // The first full count asks everyone to confirm, and clearing the set makes them
            // announce again; later full counts send Offers.
            for (const auto& c : counted_) to(listUpdate_ ? "Offer" : "ConfirmAvailable", c);
            counted_.clear();
            listUpdate_ = true;
        } else if (action == "ConfirmAvailable" && mine && !deal_) {
            announce();
        } else if (action == "Offer" && mine) {
            if (!deal_) {
                // Never reset: a peer accepts one Offer, rejects later ones and stops making its
                // own.
                deal_ = true;
                to("Deal", m.value("from", ""));
            } else {
                to("RejectingOffer", m.value("from", ""));
            }
        } else if (action == "RejectingOffer" && mine) {
            counted_.erase(m.value("from", ""));
        } else if (action == "Deal" && mine) {
            const std::string who = m.value("from", "");
            if (ready_.count(who)) return;
            ready_.insert(who);
            if (++numDeals_ != T_) return;
            map1 = 1;
            // Keeps the two maps different: `maps_` 5 gives 1 and 5, `maps_` 1 gives 1 and 2.
            map2 = maps_ >= 2 ? maps_ : 2;
            const std::string name = "peerchannel" + id_;
            for (const auto& r : ready_)
                main_->send({{"action", "NewChannel"}, {"from", id_}, {"to", r}, {"channel", name}, {"map1", map1},
                             {"map2", map2}});
            // Must follow the NewChannel messages, since it closes the connection they go out on.
            moveTo(name);
        } else if (action == "NewChannel" && mine) {
            map1 = m.value("map1", 0);
            map2 = m.value("map2", 0);
            moveTo(m.value("channel", ""));
        }
    }
    void moveTo(const std::string& name) {
        channel = name;
        main_.reset();
        match_ = std::make_unique<PeerSocket>(port_, name);
    }

    int port_;
    std::string id_;
    int T_, maps_;
    std::unique_ptr<PeerSocket> main_;
    std::set<std::string> counted_, ready_;
    bool listUpdate_ = false, deal_ = false;
    int numDeals_ = 0;
    int joins_ = 0, pumps_ = 0;
};
