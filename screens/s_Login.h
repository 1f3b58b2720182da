#pragma once
// The sign-in screen: automatic sign-in from the user file and the stored password, or the
// register and login forms; then the server settings, the version check and the main menu.
//
// The password kept for the automatic sign-in is the one the player typed (the service never
// returns it), stored only after a successful reply and only in the credential store. The user
// file "kv_users.json" holds the signed-in record without its password and without the session
// token; the token lives in `loggedUser` only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/json.h"
#include "platform/scene.h"
#include "platform/ui_button.h"
#include "platform/ui_picker.h"
#include "platform/ui_textfield.h"
#include "screens/webService.h"

struct userRecord;
struct serverSettings;

/// Status colours.
inline constexpr platform::Color statusGreen{0, 255, 0, 255};
inline constexpr platform::Color statusRed{255, 0, 0, 255};
inline constexpr platform::Color statusWhite{255, 255, 255, 255};

class s_Login : public platform::Scene {
public:
    void create(platform::Group& view) override;
    void exit(platform::Group& view) override;

    /// 0 the two links, 1 the register form, 2 the login form.
    int formState = 0;

    void showLinks();
    void showRegisterForm();
    void showLoginForm();
    void onRegisterTap();
    void onLoginTap();
    void onFormBack();

private:
    void setStatus(const std::string& text, std::optional<platform::Color> color = std::nullopt);
    /// A link text of size 50 at (100, top) that runs `action` when tapped.
    platform::Text link(const std::string& text, const std::string& name, double top, void (s_Login::*action)());
    void removeLinks();
    void removeForm();
    /// A text of the open form, its top-left at (left, top).
    platform::Text label(const std::string& text, double left, double top, double size = 30);
    platform::TextField field(const std::string& id, double left, double top, bool secure);
    void startAutoSignIn();

    void onRegisterReply(const WebReply& reply, const std::string& password);
    void onLoginReply(const WebReply& reply, const std::string& password);
    void onAutoLoginReply(const WebReply& reply, const std::string& password);
    /// A successful register or login reply: loggedUser, the user file, the stored password.
    void acceptUser(userRecord user, const WebReply& reply, const std::string& password);
    void requestSettings();
    void onSettingsReply(const WebReply& reply);
    /// The failure in red, and Retry when no form is on screen.
    void onSettingsFailed();
    void retrySettings();
    void finishSignIn();

    /// Runs `fn` only while this visit's view is still shown (replies may arrive after it is gone).
    template <class Fn>
    auto whileShown(Fn fn);

    /// Gone with the scene object, so that a late reply never reaches a removed scene.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    platform::Group view_;
    std::uint64_t visit_ = 0;
    platform::Text signInText_;
    platform::Text registerLink_, loginLink_, retryLink_;
    std::vector<platform::DisplayObject> form_;
    platform::TextField usernameTxtBox_, passwordTxtBox_, emailTxtBox_;
    platform::TextField LusernameTxtBox_, LpasswordTxtBox_;
    platform::PickerWheel pickerWheel_;
};

/// Makes the scene known under "s_Login" and has every scene's view discarded when it is left.
void registerLoginScene();

/// The e-mail rule, searched anywhere in the text: one or more of the ASCII letters, digits, ".",
/// "%", "+" and "-"; "@"; one or more of the same; "."; two ASCII letters or digits.
bool matchesEmailPattern(std::string_view text);

/// The 239 country labels of the picker, in its order.
const std::vector<std::string>& countryList();

/// The signed-in record read from a reply object; nothing without a non-empty text `playername`.
std::optional<userRecord> userFromReply(const platform::Json& reply);
/// The settings read from a reply object (numbers or numeric text; `map_names` split at blanks).
serverSettings settingsFromReply(const platform::Json& reply);
/// Whether `version` lies within the settings' bounds (both inclusive); nothing when a bound is
/// missing or not numeric.
std::optional<bool> versionAllowed(const serverSettings& s, double version);

/// Writes the JSON text of `value` over the named file of the documents directory; false when it
/// cannot be written.
bool saveJsonFile(const platform::Json& value, const std::string& fileName);
/// The decoded value of the named file of the documents directory, or nothing when it cannot be
/// read or does not decode.
std::optional<platform::Json> loadJsonFile(const std::string& fileName);
