// The web service: GET "/data2.php?action=..." for accounts, settings and results, each answered
// with one JSON object whose "result" is a number, and GET "/maps/<file>" for the map pictures.
//
//   web::WebService service(options);
//   if (!service.start()) std::cerr << service.error();
//   ... service.boundPort() ...
//   service.stop();
#pragma once

#include <memory>
#include <string>

#include "server/web/webOptions.h"

namespace web {

// The "result" codes of the replies.
enum Result : int {
    resultOk = 200,
    resultTaken = 400,     // register: the name or the e-mail address is already registered
    resultBadLogin = 401,  // login: no such account, or the wrong password
    resultBadToken = 403,  // win, lost, incpoints: no live token of that player; nothing changed
    resultUnknownAction = 404,
    resultBadValue = 422,     // a key missing, given twice, or its value out of bounds
    resultTooManyTries = 429,  // login: too many failed logins for this name or address; try again soon
    resultServerFault = 500,   // the database or the password hash failed
    resultBusy = 503,          // login, register, results: every worker busy and the queue full; try again
};

// Connections the service holds at most: its limit, and room for newcomers while the connections
// whose places they take are being closed. Past its limit a newcomer takes the place of the
// connection that has waited longest for a request (or idled longest between two).
std::size_t connectionsHeldAtMost(const WebOptions& options);

class WebService {
public:
    explicit WebService(WebOptions options);
    ~WebService();  // stops the service
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Opens the database, binds the port and serves on threads of its own. False, with error(), when
    // any of that fails; the service can then be dropped.
    bool start();
    // Stops serving: the work already taken is answered first; safe to call twice.
    void stop();

    // The port being listened on (the chosen one when the options asked for port 0); 0 before start.
    int boundPort() const;
    const std::string& error() const;
    // The options as resolved by start(): the database path and maps folder filled in.
    const WebOptions& options() const;

    struct Impl;  // opaque

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
