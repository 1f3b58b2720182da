#include "screens/s_Login.h"

#include "platform/files.h"
#include "shared/globals.h"

void s_Login::create(platform::Group& view) {
    auto bg = platform::newRect(view, 0, 0, W, H);
    bg.setFillColor({20, 24, 36, 255});
    platform::TextOptions t;
    t.text = "Login:";
    t.left = centerX - 200;
    t.top = centerY - 30;
    t.width = 400;
    t.fontSize = 40;
    t.align = platform::TextAlign::center;
    auto title = platform::newText(view, t);
    title.setName("loginTitle");
}

void registerLoginScene() {
    platform::registerScene("s_Login", [] { return std::make_unique<s_Login>(); });
}

bool saveJsonFile(const platform::Json& value, const std::string& fileName) {
    return platform::writeFile(fileName, platform::jsonEncode(value));
}

std::optional<platform::Json> loadJsonFile(const std::string& fileName) {
    auto text = platform::readFile(fileName, platform::BaseDir::documents);
    if (!text) return std::nullopt;
    auto decoded = platform::jsonDecode(*text);
    return decoded.value;
}
