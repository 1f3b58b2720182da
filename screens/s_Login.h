#pragma once
// The sign-in screen. For now a plain placeholder scene: a title on a dark background.
#include <memory>
#include <optional>
#include <string>

#include "platform/json.h"
#include "platform/scene.h"

class s_Login : public platform::Scene {
public:
    void create(platform::Group& view) override;
};

/// Makes the scene known to the scene manager under "s_Login".
void registerLoginScene();

/// Writes the JSON text of `value` over the named file of the documents directory; false when it
/// cannot be written.
bool saveJsonFile(const platform::Json& value, const std::string& fileName);
/// The decoded value of the named file of the documents directory, or nothing when it cannot be
/// read or does not decode.
std::optional<platform::Json> loadJsonFile(const std::string& fileName);
