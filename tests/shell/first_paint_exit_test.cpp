// The start-up benchmark's switch, run on the program as a process: on a
// profile with a saved server and a stored library, the program reports
// the first painted home page and ends with status 0; the "tour" value
// reports the "Albums" page and the search "a" after it, in that order.

#include "support/program_profile.h"

#include "loopback/generated_library.h"
#include "model/app_identifiers.h"
#include "model/app_model.h"
#include "platform/qt_preferences.h"
#include "runtime/async_call.h"
#include "runtime/manual_executor.h"
#include "runtime/thread_executor.h"
#include "runtime/virtual_clock.h"
#include "server/server_configuration.h"
#include "shell/first_paint_exit.h"
#include "store/library_repository.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

using namespace std::chrono_literals;

#ifdef SORVALIND_PROGRAM
constexpr const char* sorvalindProgram = SORVALIND_PROGRAM;
#else
constexpr const char* sorvalindProgram = nullptr;
#endif

struct FirstPaintExitProcess : ::testing::Test {
    std::optional<ProgramProfile> profile;

    void SetUp() override {
        if (!sorvalindProgram) GTEST_SKIP() << "built without the application";
        profile.emplace(sorvalindProgram);
        // A server that is never reached: no password is kept for it.
        const ServerConfiguration configuration("https://music.invalid", "listener", false);
        const std::string json = configuration.encode().dump();
        QtPreferences(profile->root() / "config" / "sorvalind", std::string(ownApplicationIdentifier))
            .setData("server", PreferenceData(json.begin(), json.end()));
        const auto folder = AppModel::serverFolder(profile->root() / "data", configuration);
        std::filesystem::create_directories(folder);
        VirtualClock clock;
        ManualExecutor main{clock};
        WorkerPool writer{1, "first-paint-test"};
        const loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(400));
        LibraryRepository repository((folder / "Library.sqlite").string(), main);
        callSync(writer, [&] {
            for (int page = 0; page < library.pageCount(); ++page)
                repository.ingest(library.page(page), "test");
            repository.finishSync("test");
        });
    }

    // The pages the run reported, in order.
    std::vector<std::string> reported(const std::string& value) {
        profile->set(FirstPaintExit::variable, value);
        auto child = profile->start();
        EXPECT_EQ(child->wait(60s), 0) << child->err();
        std::vector<std::string> pages;
        std::istringstream lines(child->out());
        std::string word, page;
        long long moment = 0;
        std::size_t resident = 0;
        while (lines >> word) {
            if (word != "first-paint") continue;
            lines >> page >> moment >> resident;
            EXPECT_GT(moment, 0);
            EXPECT_GT(resident, 0u);
            pages.push_back(page);
        }
        return pages;
    }
};

TEST_F(FirstPaintExitProcess, ReportsTheFirstPaintedPagesAndEnds) {
    EXPECT_EQ(reported("home"), std::vector<std::string>{"home"});
    EXPECT_EQ(reported("tour"), (std::vector<std::string>{"home", "albums", "search"}));
}

} // namespace
} // namespace sorvalind::test
