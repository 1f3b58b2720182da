#include "net/pelwire.h"

#include <iostream>

#include "platform/json.h"
#include "platform/runtime.h"

PelwireModule pelwire;

namespace {

constexpr std::string_view startMarker = "__JSON__START__";
constexpr std::string_view endMarker = "__JSON__END__";
constexpr double writableWaitSeconds = 3.0;
// A hub that does not answer holds the game for at most this long before the connect gives up.
constexpr double connectWaitSeconds = 3.0;
// Receives per poll. A poll normally needs one or two; the bound keeps a peer that floods us
// with line ends from holding the frame for ever.
constexpr int maxReceivesPerPoll = 100000;

}  // namespace

void PelwireModule::log(const std::string& line) const {
    if (logSink) logSink(line);
    else std::cout << line << std::endl;
}

std::shared_ptr<HubClient> PelwireModule::create(const NewParams& params) const {
    if (!params.server || !params.port) {
        log("Pelwire requires server and port to be specified");
        return nullptr;
    }
    std::shared_ptr<HubClient> client(new HubClient(*params.server, *params.port));
    std::weak_ptr<HubClient> weak = client;
    client->framePoll_ = platform::addFramePoller([weak] {
        if (auto self = weak.lock()) self->poll();
    });
    return client;
}

HubClient::~HubClient() { framePoll_.remove(); }

bool HubClient::subscribe(SubscribeParams params) {
    channel_ = params.channel.value_or("test-channel");
    callback_ = params.callback ? std::move(params.callback) : Callback([](const nlohmann::json&) {});
    sock_.reset();

    auto connected = platform::TcpSocket::connect(server_, port_, connectWaitSeconds);
    if (!connected.socket) {
        pelwire.log("Pelwire connection error: " + connected.error);
        pelwire.log("Problems with server..?");
        return false;
    }
    sock_ = std::move(connected.socket);
    sock_->setNoDelay(true);
    sock_->setTimeout(0.0);
    if (platform::canWrite(*sock_, writableWaitSeconds))
        sock_->send("__SUBSCRIBE__" + *channel_ + "__ENDSUBSCRIBE__");
    return true;
}

void HubClient::unsubscribe() {
    sock_.reset();
    buffer_.clear();
    bufferHead_ = 0;
}

bool HubClient::reconnect() {
    if (!channel_ || !callback_) return false;
    pelwire.log("Pelwire: attempt to reconnect...");
    return subscribe({.channel = channel_, .callback = callback_});
}

bool HubClient::publish(const nlohmann::json& message) {
    if (!sock_) {
        pelwire.log("PelWire: Attempt to publish without valid subscription (bad socket)");
        reconnect();
        return false;
    }
    std::string frame;
    frame.reserve(256);
    frame.append(startMarker).append(platform::jsonEncode(message)).append(endMarker);
    platform::SendResult result = sock_->send(frame);
    if (!result.error.empty()) {
        pelwire.log("Pelwire publish error: " + result.error + "  sent " + std::to_string(result.sent) +
                    " bytes");
        if (result.error == "closed") reconnect();
        return false;
    }
    return true;
}

void HubClient::poll() {
    if (!sock_ || !platform::canRead(*sock_, 0)) return;
    auto self = shared_from_this();  // a callback may drop the last other owner
    for (int i = 0; i < maxReceivesPerPoll; ++i) {
        platform::ReceiveResult received = sock_->receiveLine();
        if (received.line) {
            buffer_ += *received.line;
            continue;
        }
        buffer_ += received.partial;  // time-out, close or error: the tail, then stop
        break;
    }
    deliver();
}

void HubClient::deliver() {
    for (;;) {
        std::size_t start = buffer_.find(startMarker, bufferHead_);
        if (start == std::string::npos) break;
        std::size_t end = buffer_.find(endMarker, start + startMarker.size());
        if (end == std::string::npos) break;
        std::size_t textFrom = start + startMarker.size();
        platform::JsonDecoded decoded =
            platform::jsonDecode(std::string_view(buffer_).substr(textFrom, end - textFrom));
        // The buffer becomes the text in front of the frame followed by the text behind it.
        if (start == bufferHead_) bufferHead_ = end + endMarker.size();
        else buffer_.erase(start, end + endMarker.size() - start);
        if (bufferHead_ == buffer_.size()) {
            buffer_.clear();
            bufferHead_ = 0;
        }
        if (!decoded.value || !decoded.value->is_object()) continue;
        // Looked up for each message: a callback may re-subscribe with another one, or unsubscribe.
        Callback current = callback_;
        if (current) current(*decoded.value);
    }
    if (bufferHead_ > 0) {
        buffer_.erase(0, bufferHead_);
        bufferHead_ = 0;
    }
}
