// What the services cost inside one 16.7 ms frame: a dragged picker wheel of 239 rows drawn every
// frame, the hub poll's line receive, and starting and polling HTTP requests with nothing to do.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/harness.h"
#include "platform/http.h"
#include "platform/socket.h"
#include "platform/ui_picker.h"

using namespace platform;

static void useDummyDrivers() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// The same frame with nothing on the stage: the picker's own share is the difference.
static void emptyFrame(benchmark::State& state) {
    useDummyDrivers();
    Harness h(HarnessOptions{.renderEveryFrame = true});
    for (auto _ : state) h.frames(1);
}
BENCHMARK(emptyFrame)->Unit(benchmark::kMillisecond);

static void pickerDragFrame(benchmark::State& state) {
    useDummyDrivers();
    Harness h(HarnessOptions{.renderEveryFrame = true});
    PickerOptions o;
    o.left = 200;
    o.top = 300;
    for (int i = 1; i <= 239; ++i) o.labels.push_back("Country number " + std::to_string(i));
    PickerWheel p = newPickerWheel({}, o);
    h.touchBegan(1, 300, 400);
    h.frames(1);
    double y = 400;
    for (auto _ : state) {
        y -= 7;  // a steady drag through the list, one step a frame
        if (y < -9000) y = 400;
        h.touchMoved(1, 300, y);
        h.frames(1);
    }
    benchmark::DoNotOptimize(p.selectedIndex());
}
BENCHMARK(pickerDragFrame)->Unit(benchmark::kMillisecond);

// Receiving a frame's worth of hub traffic: 50 framed messages of about 120 bytes, no line ends,
// the way the hub client reads them with time-out 0.
static void hubStyleReceive(benchmark::State& state) {
    TcpListener l = TcpListener::listen();
    TcpSocket client = std::move(*TcpSocket::connect("127.0.0.1", l.port()).socket);
    TcpSocket peer = l.accept(5.0);
    client.setTimeout(0.0);
    std::string burst;
    for (int i = 0; i < 50; ++i) {
        burst += "__JSON__START__{\"action\":\"updatePlayer\",\"id\":\"0123456789abcdef0123456789abcdef\",\"x\":512,"
                 "\"y\":384,\"timestamp\":12345}__JSON__END__";
    }
    std::size_t got = 0;
    for (auto _ : state) {
        peer.send(burst);
        canRead(client, 1.0);
        for (;;) {
            ReceiveResult r = client.receiveLine();
            got += r.line ? r.line->size() : r.partial.size();
            if (!r.line) break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(got));
}
BENCHMARK(hubStyleReceive)->Unit(benchmark::kMicrosecond);

// The per-frame HTTP poll with one request in flight that the server has not answered.
static void idleHttpPoll(benchmark::State& state) {
    TcpListener silent = TcpListener::listen();  // accepts into its backlog, never answers
    httpGet("http://127.0.0.1:" + std::to_string(silent.port()) + "/", [](const HttpResponse&) {});
    for (auto _ : state) httpPoll();
}
BENCHMARK(idleHttpPoll)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
