#pragma once
// A server configuration in the saved form that sign-in writes to the
// settings, for the tests that start with a server already saved.

#include "server/server_configuration.h"
#include "services/preferences.h"

#include <nlohmann/json.hpp>

#include <string>

namespace sorvalind::test {

// Settings data holding `json` as sign-in writes it.
inline PreferenceData savedServerData(const nlohmann::json& json) {
    const std::string text = json.dump();
    return PreferenceData(text.begin(), text.end());
}

// Saves `configuration` as the signed-in server.
inline void saveServer(Preferences& preferences, const ServerConfiguration& configuration) {
    preferences.setData("server", savedServerData(configuration.encode()));
}

} // namespace sorvalind::test
