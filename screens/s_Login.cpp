#include "screens/s_Login.h"

#include <utility>

#include "platform/credentials.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/ui_alert.h"
#include "screens/screenKit.h"
#include "shared/globals.h"

namespace {

const char* const userFile = "kv_users.json";
const char* const settingsFile = "kv_settings.json";

bool inEmailSet(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '%' ||
           c == '+' || c == '-';
}

bool asciiAlnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string textField(const platform::Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool matchesEmailPattern(std::string_view s) {
    const auto in = [&](std::size_t i) { return inEmailSet(static_cast<unsigned char>(s[i])); };
    const auto alnum = [&](std::size_t i) { return asciiAlnum(static_cast<unsigned char>(s[i])); };
    const std::size_t n = s.size();
    for (std::size_t at = 1; at < n; ++at) {
        // One character of the set before the "@" is enough, since the pattern is searched.
        if (s[at] != '@' || !in(at - 1)) continue;
        std::size_t runEnd = at + 1;
        while (runEnd < n && in(runEnd)) ++runEnd;
        // In the run after it: at least one character, then "." and two letters or digits.
        for (std::size_t k = at + 2; k < runEnd && k + 2 < n; ++k)
            if (s[k] == '.' && alnum(k + 1) && alnum(k + 2)) return true;
    }
    return false;
}

const std::vector<std::string>& countryList() {
    static const std::vector<std::string> list = {
    "Afghanistan", "Albania", "Algeria", "American Samoa", "Andorra", "Angola", "Anguilla", "Antarctica",
    "Antigua and Barbuda", "Argentina", "Armenia", "Aruba", "Australia", "Austria", "Azerbaijan", "Bahamas",
    "Bahrain", "Bangladesh", "Barbados", "Belarus", "Belgium", "Belize", "Benin", "Bermuda", "Bhutan",
    "Bolivia", "Bosnia and Herzegowina", "Botswana", "Bouvet Island", "Brazil",
    "British Indian Ocean Territory", "Brunei Darussalam", "Bulgaria", "Burkina Faso", "Burundi", "Cambodia",
    "Cameroon", "Canada", "Cape Verde", "Cayman Islands", "Central African Republic", "Chad", "Chile", "China",
    "Christmas Island", "Cocos (Keeling) Islands", "Colombia", "Comoros", "Congo",
    "Congo, the Democratic Republic of the", "Cook Islands", "Costa Rica", "Cote d'Ivoire",
    "Croatia (Hrvatska)", "Cuba", "Cyprus", "Czech Republic", "Denmark", "Djibouti", "Dominica",
    "Dominican Republic", "East Timor", "Ecuador", "Egypt", "El Salvador", "Equatorial Guinea", "Eritrea",
    "Estonia", "Ethiopia", "Falkland Islands (Malvinas)", "Faroe Islands", "Fiji", "Finland", "France",
    "France Metropolitan", "French Guiana", "French Polynesia", "French Southern Territories", "Gabon",
    "Gambia", "Georgia", "Germany", "Ghana", "Gibraltar", "Greece", "Greenland", "Grenada", "Guadeloupe",
    "Guam", "Guatemala", "Guinea", "Guinea-Bissau", "Guyana", "Haiti", "Heard and Mc Donald Islands",
    "Holy See (Vatican City State)", "Honduras", "Hong Kong", "Hungary", "Iceland", "India", "Indonesia",
    "Iran (Islamic Republic of)", "Iraq", "Ireland", "Israel", "Italy", "Jamaica", "Japan", "Jordan",
    "Kazakhstan", "Kenya", "Kiribati", "Korea, Democratic People's Republic of", "Korea, Republic of",
    "Kuwait", "Kyrgyzstan", "Lao, People's Democratic Republic", "Latvia", "Lebanon", "Lesotho", "Liberia",
    "Libyan Arab Jamahiriya", "Liechtenstein", "Lithuania", "Luxembourg", "Macau", "Macedonia", "Madagascar",
    "Malawi", "Malaysia", "Maldives", "Mali", "Malta", "Marshall Islands", "Martinique", "Mauritania",
    "Mauritius", "Mayotte", "Mexico", "Micronesia", "Moldova", "Monaco", "Mongolia", "Montserrat", "Morocco",
    "Mozambique", "Myanmar", "Namibia", "Nauru", "Nepal", "Netherlands", "Netherlands Antilles",
    "New Caledonia", "New Zealand", "Nicaragua", "Niger", "Nigeria", "Niue", "Norfolk Island",
    "Northern Mariana Islands", "Norway", "Oman", "Pakistan", "Palau", "Panama", "Papua New Guinea",
    "Paraguay", "Peru", "Philippines", "Pitcairn", "Poland", "Portugal", "Puerto Rico", "Qatar", "Reunion",
    "Romania", "Russian Federation", "Rwanda", "Saint Kitts and Nevis", "Saint Lucia",
    "Saint Vincent and the Grenadines", "Samoa", "San Marino", "Sao Tome and Principe", "Saudi Arabia",
    "Senegal", "Seychelles", "Sierra Leone", "Singapore", "Slovakia (Slovak Republic)", "Slovenia",
    "Solomon Islands", "Somalia", "South Africa", "South Georgia and the South Sandwich Islands", "Spain",
    "Sri Lanka", "St. Helena", "St. Pierre and Miquelon", "Sudan", "Suriname",
    "Svalbard and Jan Mayen Islands", "Swaziland", "Sweden", "Switzerland", "Syrian Arab Republic",
    "Taiwan, Province of China", "Tajikistan", "Tanzania, United Republic of", "Thailand", "Togo", "Tokelau",
    "Tonga", "Trinidad and Tobago", "Tunisia", "Turkey", "Turkmenistan", "Turks and Caicos Islands", "Tuvalu",
    "Uganda", "Ukraine", "United Arab Emirates", "United Kingdom", "United States",
    "United States Minor Outlying Islands", "Uruguay", "Uzbekistan", "Vanuatu", "Venezuela", "Vietnam",
    "Virgin Islands (British)", "Virgin Islands (U.S.)", "Wallis and Futuna Islands", "Western Sahara",
    "Yemen", "Yugoslavia", "Zambia", "Zimbabwe"
    };
    return list;
}

std::optional<userRecord> userFromReply(const platform::Json& reply) {
    if (!reply.is_object()) return std::nullopt;
    userRecord u;
    u.playername = textField(reply, "playername");
    if (u.playername.empty()) return std::nullopt;
    u.password = textField(reply, "password");
    if (auto it = reply.find("country"); it != reply.end() && it->is_string()) u.country = it->get<std::string>();
    u.wins = platform::jsonNumber(reply, "wins");
    u.losts = platform::jsonNumber(reply, "losts");
    u.points = platform::jsonNumber(reply, "points");
    u.result = platform::jsonNumber(reply, "result");
    if (auto it = reply.find("token"); it != reply.end() && it->is_string()) u.token = it->get<std::string>();
    return u;
}

serverSettings settingsFromReply(const platform::Json& reply) {
    serverSettings s;
    s.minVersion = platform::jsonNumber(reply, "minVersion");
    s.version = platform::jsonNumber(reply, "version");
    s.numPlayers = platform::jsonNumber(reply, "numPlayers");
    s.maps = platform::jsonNumber(reply, "maps");
    const std::string names = textField(reply, "map_names");
    std::size_t i = 0;
    while (i < names.size()) {
        while (i < names.size() && (names[i] == ' ' || names[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < names.size() && names[j] != ' ' && names[j] != '\t') ++j;
        if (j > i) s.map_names.push_back(names.substr(i, j - i));
        i = j;
    }
    return s;
}

std::optional<bool> versionAllowed(const serverSettings& s, double version) {
    if (!s.minVersion || !s.version) return std::nullopt;
    return *s.minVersion <= version && version <= *s.version;
}

bool saveJsonFile(const platform::Json& value, const std::string& fileName) {
    return platform::writeFile(fileName, platform::jsonEncode(value));
}

std::optional<platform::Json> loadJsonFile(const std::string& fileName) {
    auto text = platform::readFile(fileName, platform::BaseDir::documents);
    if (!text) return std::nullopt;
    return platform::jsonDecode(*text).value;
}

namespace {

/// The user file's record: the reply without the password and the session token.
platform::Json userFileRecord(const platform::Json& reply) {
    platform::Json record = reply;
    record.erase("password");
    record.erase("token");
    return record;
}

/// Keeps the typed password for the next automatic sign-in; without a keyring there is none.
void storePassword(const std::string& password) {
    const std::string error = password.empty() ? platform::removeSecret() : platform::keepSecret(password);
    if (!error.empty()) screenKit::log("password not stored, no automatic sign-in next time: " + error);
}

}  // namespace

template <class Fn>
auto s_Login::whileShown(Fn fn) {
    return [this, life = std::weak_ptr<int>(life_), visit = visit_, fn = std::move(fn)](const WebReply& reply) {
        if (life.expired() || visit != visit_ || !view_.valid()) {
            screenKit::log("sign-in reply after the screen was left: ignored");
            return;
        }
        fn(reply);
    };
}

void s_Login::create(platform::Group& view) {
    view_ = view;
    ++visit_;
    formState = 0;
    form_.clear();
    screenKit::background(view, screenKit::titleBackground);
    platform::TextOptions o;
    o.left = 50;
    o.top = 120;
    o.width = 1000;
    o.height = 400;
    o.fontSize = 30;
    signInText_ = platform::newText(view, o);
    signInText_.setName("signInText");
    setStatus("Loading settings...");
    startAutoSignIn();
}

void s_Login::exit(platform::Group&) {
    // Replies that arrive later find the visit over.
    ++visit_;
}

void s_Login::startAutoSignIn() {
    std::string name, password;
    if (auto record = loadJsonFile(userFile); record && record->is_object()) {
        name = textField(*record, "playername");
        if (record->contains("password")) {
            // An older file kept the password in the clear: it is used this once and leaves the
            // file at once (also a file naming no player); a successful sign-in moves it to the
            // credential store.
            password = textField(*record, "password");
            platform::Json cleaned = *record;
            cleaned.erase("password");
            if (!saveJsonFile(cleaned, userFile)) screenKit::log("user file could not be rewritten");
        }
        if (!name.empty() && password.empty()) {
            auto stored = platform::readSecret();
            if (!stored.error.empty())
                screenKit::log("no stored password (" + stored.error + ")");
            else if (stored.secret)
                password = *stored.secret;
        }
    }
    if (name.empty() || password.empty()) {
        setStatus("Please login or register to play!");
        showLinks();
        return;
    }
    setStatus("Logging...");
    screenKit::log("automatic sign-in: playername=" + name);
    webService.login(LoginKey::playername, name, password,
                     whileShown([this, password](const WebReply& r) { onAutoLoginReply(r, password); }));
}

void s_Login::setStatus(const std::string& text, std::optional<platform::Color> color) {
    signInText_.setText(text);
    if (color) signInText_.setColor(*color);
    screenKit::log(text);
}

platform::Text s_Login::link(const std::string& text, const std::string& name, double top, void (s_Login::*action)()) {
    platform::TextOptions o;
    o.fontSize = 50;
    o.left = 100;
    o.top = top;
    o.text = text;
    auto t = platform::newText(view_, o);
    t.setName(name);
    t.addTap([this, action](const platform::TapEvent&) {
        (this->*action)();
        return true;
    });
    return t;
}

void s_Login::showLinks() {
    removeLinks();
    registerLink_ = link("Register", "registerLink", 300, &s_Login::showRegisterForm);
    loginLink_ = link("Login", "loginLink", 450, &s_Login::showLoginForm);
}

void s_Login::removeLinks() {
    registerLink_.removeSelf();
    loginLink_.removeSelf();
    retryLink_.removeSelf();
}

platform::Text s_Login::label(const std::string& text, double left, double top, double size) {
    platform::TextOptions o;
    o.text = text;
    o.left = left;
    o.top = top;
    o.fontSize = size;
    auto t = platform::newText(view_, o);
    form_.push_back(t);
    return t;
}

platform::TextField s_Login::field(const std::string& id, double left, double top, bool secure) {
    platform::TextFieldOptions o;
    o.id = id;
    o.left = left;
    o.top = top;
    o.width = 300;
    o.height = 80;
    o.font = platform::systemFontBold;
    o.fontSize = 14;
    o.secure = secure;
    auto f = platform::newTextField(view_, o);
    form_.push_back(f);
    return f;
}

void s_Login::showRegisterForm() {
    if (formState != 0) return;
    screenKit::playClick();
    formState = 1;
    removeLinks();
    setStatus("Register for the game!");
    label("Username:", 50, 200);
    usernameTxtBox_ = field("usernameTxtBox", 200, 200, false);
    label("Password:", 50, 300);
    passwordTxtBox_ = field("passwordTxtBox", 200, 300, true);
    label("Email:", 50, 400);
    emailTxtBox_ = field("emailTxtBox", 200, 400, false);
    label("Country:", 50, 500);
    platform::PickerOptions p;
    p.id = "pickerWheel";
    p.left = 200;
    p.top = 500;
    p.width = 200;
    p.rowHeight = 36;
    p.visibleRows = 5;
    p.labels = countryList();
    p.selected = 0;
    p.align = platform::TextAlign::center;
    p.font = platform::systemFontBold;
    p.fontSize = 15;
    pickerWheel_ = platform::newPickerWheel(view_, p);
    form_.push_back(pickerWheel_);
    // Made at its size: a later resize keeps the centre and moves the corner.
    auto submit = label("Register", 530, 580, 50);
    submit.setName("registerButton");
    submit.addTap([this](const platform::TapEvent&) {
        onRegisterTap();
        return true;
    });
    form_.push_back(screenKit::backButton(view_, [this] { onFormBack(); }));
}

void s_Login::showLoginForm() {
    if (formState != 0) return;
    screenKit::playClick();
    formState = 2;
    removeLinks();
    setStatus("Login to Kolvane Multiplayer!");
    label("Id or Email:", 50, 300);
    LusernameTxtBox_ = field("LusernameTxtBox", 210, 300, false);
    label("Password:", 50, 400);
    LpasswordTxtBox_ = field("LpasswordTxtBox", 210, 400, true);
    auto submit = label("Login:", 300, 550, 50);
    submit.setName("loginButton");
    submit.addTap([this](const platform::TapEvent&) {
        onLoginTap();
        return true;
    });
    form_.push_back(screenKit::backButton(view_, [this] { onFormBack(); }));
}

void s_Login::removeForm() {
    platform::setKeyboardFocus({});
    for (auto& o : form_) o.removeSelf();
    form_.clear();
}

void s_Login::onFormBack() {
    screenKit::playBack();
    removeForm();
    formState = 0;
    showLinks();
    setStatus("Please login or register to play!", statusWhite);
}

void s_Login::onRegisterTap() {
    screenKit::playClick();
    const std::string name = usernameTxtBox_.text(), password = passwordTxtBox_.text(),
                      email = emailTxtBox_.text(), country = pickerWheel_.selectedLabel();
    if (!matchesEmailPattern(email)) {
        setStatus("please enter a valid email address!", statusRed);
        return;
    }
    if (name.empty() || password.empty()) {
        setStatus("please fill all the forms!", statusRed);
        return;
    }
    setStatus("Registering...");
    screenKit::log("register: playername=" + name + " email=" + email + " country=" + country);
    webService.registerPlayer(name, password, email, country,
                              whileShown([this, password](const WebReply& r) { onRegisterReply(r, password); }));
}

void s_Login::onLoginTap() {
    screenKit::playClick();
    const std::string id = LusernameTxtBox_.text(), password = LpasswordTxtBox_.text();
    if (id.empty() || password.empty()) {
        setStatus("please fill all the forms!", statusRed);
        return;
    }
    setStatus("Loging...");
    const LoginKey key = matchesEmailPattern(id) ? LoginKey::email : LoginKey::playername;
    screenKit::log(std::string("login: ") + (key == LoginKey::email ? "email=" : "playername=") + id);
    webService.login(key, id, password,
                     whileShown([this, password](const WebReply& r) { onLoginReply(r, password); }));
}

void s_Login::acceptUser(userRecord user, const WebReply& reply, const std::string& password) {
    loggedUser = std::move(user);
    if (!saveJsonFile(userFileRecord(reply.record), userFile))
        screenKit::log("user file could not be written");
    storePassword(password);
}

void s_Login::onRegisterReply(const WebReply& reply, const std::string& password) {
    if (!reply.ok()) {
        screenKit::log("registration request failed: " + reply.error);
        setStatus("registration error!", statusRed);
    } else if (auto user = reply.result == 200 ? userFromReply(reply.record) : std::nullopt) {
        setStatus("registration successful!", statusGreen);
        acceptUser(std::move(*user), reply, password);
        requestSettings();
    } else if (reply.result == 400) {
        setStatus("username or email already exists!", statusRed);
    } else {
        setStatus("registration failed! check for errors", statusRed);
    }
}

void s_Login::onLoginReply(const WebReply& reply, const std::string& password) {
    if (!reply.ok()) {
        screenKit::log("login request failed: " + reply.error);
        setStatus("login error!", statusRed);
    } else if (auto user = reply.result == 200 ? userFromReply(reply.record) : std::nullopt) {
        setStatus("login successful!", statusGreen);
        acceptUser(std::move(*user), reply, password);
        requestSettings();
    } else {
        setStatus("login failed! enter correct data", statusRed);
    }
}

void s_Login::onAutoLoginReply(const WebReply& reply, const std::string& password) {
    if (!reply.ok()) {
        screenKit::log("login request failed: " + reply.error);
        setStatus("login error!", statusRed);
        showLinks();
    } else if (auto user = reply.result == 200 ? userFromReply(reply.record) : std::nullopt) {
        screenKit::log("automatic sign-in successful");
        acceptUser(std::move(*user), reply, password);
        requestSettings();
    } else {
        setStatus("Please login or register to play!");
        showLinks();
    }
}

void s_Login::requestSettings() {
    setStatus("Loading settings...");
    webService.loadSettings(whileShown([this](const WebReply& r) { onSettingsReply(r); }));
}

void s_Login::retrySettings() {
    screenKit::playClick();
    retryLink_.removeSelf();
    signInText_.setColor(statusWhite);
    requestSettings();
}

void s_Login::onSettingsFailed() {
    // Signed in but without settings: the player must not be left with no control. A form still
    // on screen signs in again, and so do the links (Back while it loaded); without either, Retry
    // asks for the settings once more.
    setStatus("Loading settings failed!", statusRed);
    if (formState == 0 && !registerLink_.valid() && !retryLink_.valid()) retryLink_ = link("Retry", "retryLink", 300, &s_Login::retrySettings);
}

void s_Login::onSettingsReply(const WebReply& reply) {
    if (!reply.ok()) {
        screenKit::log("settings request failed: " + reply.error);
        screenKit::log("error!");
        onSettingsFailed();
        return;
    }
    if (reply.result != 200) {
        screenKit::log("settings failed!");
        onSettingsFailed();
        return;
    }
    serverSettings s = settingsFromReply(reply.record);
    if (!versionAllowed(s, myVersion)) {
        // Without both bounds the version cannot be checked: treated as a failed reply.
        screenKit::log("the settings reply has no numeric version bounds");
        screenKit::log("settings failed!");
        onSettingsFailed();
        return;
    }
    settings = std::move(s);
    if (!saveJsonFile(reply.record, settingsFile)) screenKit::log("settings file could not be written");
    finishSignIn();
}

void s_Login::finishSignIn() {
    myId = loggedUser->playername;
    formState = 0;
    if (*versionAllowed(*settings, myVersion)) {
        screenKit::log("signed in as " + myId);
        screenKit::changeScene("s_MainMenu");
        return;
    }
    screenKit::log("version " + std::to_string(myVersion) + " outside the server's bounds");
    platform::showAlert("You need an Update!", "Your game version is very old, You must update to play.\nUpdate is free.",
                        {"OK"}, [](const platform::AlertEvent&) { platform::requestExit(); });
}

void registerLoginScene() {
    platform::setPurgeOnSceneChange(true);
    platform::registerScene("s_Login", [] { return std::make_unique<s_Login>(); });
}
