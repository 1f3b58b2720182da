// A web service on a free loopback port with a fresh database and maps folder, and a client for it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "server/web/webService.h"

namespace webtest {

using nlohmann::json;

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kolvane-web-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline void writeFile(const std::filesystem::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Options for tests: the cheapest password hash libsodium allows, no access log.
inline web::WebOptions testOptions(const TempDir& dir) {
    web::WebOptions o;
    o.port = 0;
    o.dbPath = dir.path / "data" / "kolvane.db";
    o.mapsDir = dir.path / "maps";
    o.pwhashOpsLimit = 1;
    o.pwhashMemLimit = 8192;
    o.accessLog = false;
    // stop() waits for idle connections this long. Not 0: the server waits as long for the first
    // request of a connection too, and a busy machine would see requests dropped unanswered.
    o.keepAlive = std::chrono::seconds(1);
    return o;
}

class WebServiceTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<web::WebService> service;

    void SetUp() override {
        std::filesystem::create_directories(dir.path / "maps");
        start(testOptions(dir));
    }

    void start(web::WebOptions options) {
        if (service) service->stop();
        service = std::make_unique<web::WebService>(std::move(options));
        ASSERT_TRUE(service->start()) << service->error();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(service->boundPort()); }

    // GET with the query as given (already encoded); the JSON reply, or null when there is none.
    json get(const std::string& pathAndQuery) const {
        httplib::Client client("127.0.0.1", service->boundPort());
        client.set_url_encode(false);
        auto res = client.Get(pathAndQuery.c_str());
        if (!res || res->status != 200) return nullptr;
        return json::parse(res->body, nullptr, false);
    }

    json registerPlayer(const std::string& name, const std::string& email, const std::string& password = "pw") {
        return get("/data2.php?action=register&playername=" + name + "&password=" + password + "&email=" + email +
                   "&country=Chad");
    }
    json loginByName(const std::string& name, const std::string& password = "pw") {
        return get("/data2.php?action=login&playername=" + name + "&password=" + password);
    }
};

}  // namespace webtest
