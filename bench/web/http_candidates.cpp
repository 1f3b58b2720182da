// The measurement that chose the web service's HTTP library: two event-driven server libraries
// from Debian's packages serve the same 104-byte "settings" reply, beside nginx serving it as a
// static file, all three on the same 4 cores (taskset -c 0-3) with wrk on 8 others, same run:
//
//   g++ -O2 -o http_candidates bench/web/http_candidates.cpp -lmicrohttpd -levent -lpthread
//   taskset -c 0-3 ./http_candidates mhd 18091 4 &   taskset -c 0-3 ./http_candidates ev 18092 4 &
//   taskset -c 4-11 wrk -t8 -c64 -d3s --latency http://127.0.0.1:18091/x
//
// Measured on 2027-01-01 (15-core VM shared with other work; requests a second, p99):
//   64 connections:  nginx 220k-231k (0.45-1.9 ms), libmicrohttpd 336k-391k (0.3-0.4 ms),
//                    libevent's evhttp 190k-202k (0.6-0.7 ms)
//   256 connections: nginx 150k-230k (1.8-10.7 ms), libmicrohttpd 200k-391k (1.2-10.8 ms),
//                    libevent's evhttp 145k-156k (8.7-8.9 ms)
// libmicrohttpd also brings what the service needs without code of ours: per-connection memory
// pools, per-address and total connection limits, time-outs and suspend/resume for replies made
// on worker threads. (Answering in the first call of its request handler, before it knows the
// request has no body, makes it close the connection: the service answers in the second call.)
#include <microhttpd.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/buffer.h>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include <arpa/inet.h>
#include <sys/socket.h>
static const char body[] = "{\"result\":200,\"minVersion\":1,\"version\":1,\"numPlayers\":1,\"maps\":3,\"map_names\":\"bg_hotel bg_dojo bg_road\"}";
static MHD_Result onMhd(void*, MHD_Connection* c, const char*, const char*, const char*, const char*, size_t*, void** st) {
    static int seen;
    if (!*st) {  // first call: headers only; answering now would close the connection
        *st = &seen;
        return MHD_YES;
    }
    MHD_Response* r = MHD_create_response_from_buffer(sizeof body - 1, (void*)body, MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(r, "Content-Type", "application/json");
    MHD_Result ok = MHD_queue_response(c, 200, r);
    MHD_destroy_response(r);
    return ok;
}
static void onEv(evhttp_request* req, void*) {
    evbuffer* b = evhttp_request_get_output_buffer(req);
    evbuffer_add_reference(b, body, sizeof body - 1, nullptr, nullptr);
    evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Type", "application/json");
    evhttp_send_reply(req, 200, "OK", nullptr);
}
int main(int argc, char** argv) {
    std::string which = argv[1];
    int port = atoi(argv[2]);
    int threads = atoi(argv[3]);
    if (which == "mhd") {
        MHD_Daemon* d = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, port, nullptr, nullptr, &onMhd, nullptr,
            MHD_OPTION_THREAD_POOL_SIZE, (unsigned)threads, MHD_OPTION_CONNECTION_LIMIT, 10000u, MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u, MHD_OPTION_END);
        if (!d) return 1;
        pause();
    } else {
        // libevent: one base per thread on one shared listening socket (SO_REUSEPORT).
        std::vector<std::thread> ts;
        for (int i = 0; i < threads; ++i) ts.emplace_back([port] {
            event_base* base = event_base_new();
            evhttp* h = evhttp_new(base);
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            int one = 1; setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
            sockaddr_in a{}; a.sin_family = AF_INET; a.sin_port = htons(port); inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
            bind(fd, (sockaddr*)&a, sizeof a); listen(fd, 1024);
            evhttp_accept_socket(h, fd);
            evhttp_set_gencb(h, onEv, nullptr);
            event_base_dispatch(base);
        });
        for (auto& t : ts) t.join();
    }
}
