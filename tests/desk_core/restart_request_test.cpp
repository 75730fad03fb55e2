// The restart request's steps: token, shutdown privilege, restart; it stops
// at the first step that fails and always releases an opened token.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restart_request.h"

namespace {

// Each step appends its name to calls and returns its scripted outcome. The restart step also
// keeps the flags and reason it was given, and closing the token only records itself.
class ScriptedSteps : public desk::RestartSteps {
public:
    ScriptedSteps()
        : RestartSteps{.context = this,
                       .open_token = [](void* c) { return Self(c).Record("token", Self(c).tokenOk); },
                       .enable_shutdown_privilege =
                           [](void* c) { return Self(c).Record("privilege", Self(c).privilegeOk); },
                       .restart_system =
                           [](void* c, uint32_t f, uint32_t r) {
                               Self(c).flags = f;
                               Self(c).reason = r;
                               return Self(c).Record("restart", Self(c).restartOk);
                           },
                       .close_token = [](void* c) { Self(c).calls.push_back("close"); }} {}

    bool tokenOk = true;
    bool privilegeOk = true;
    bool restartOk = true;
    std::vector<std::string> calls;
    uint32_t flags = 0;
    uint32_t reason = 0;

private:
    static ScriptedSteps& Self(void* context) { return *static_cast<ScriptedSteps*>(context); }
    bool Record(const char* step, bool ok) {
        calls.push_back(step);
        return ok;
    }
};

using Calls = std::vector<std::string>;

// On full success the three steps run in order and the token is closed last. The test also pins
// the exact flags and reason passed to the restart and the token access constant.
TEST(RestartRequest, RestartsWithRebootForceAndThePlannedUpgradeReason) {
    ScriptedSteps steps;
    EXPECT_TRUE(desk::request_restart(steps));
    EXPECT_EQ(steps.calls, (Calls{"token", "privilege", "restart", "close"}));
    EXPECT_EQ(steps.flags, 6u);
    EXPECT_EQ(steps.reason, 0x80020003u);
    EXPECT_EQ(desk::kRestartTokenAccess, 0x28u);
}

// If opening the token fails, the request ends with nothing to close. A failure after the token
// opened, whether the privilege or the restart itself, still ends with the token closed.
TEST(RestartRequest, StopsAtTheFirstFailingStep) {
    ScriptedSteps noToken;
    noToken.tokenOk = false;
    EXPECT_FALSE(desk::request_restart(noToken));
    EXPECT_EQ(noToken.calls, (Calls{"token"}));

    ScriptedSteps noPrivilege;
    noPrivilege.privilegeOk = false;
    EXPECT_FALSE(desk::request_restart(noPrivilege));
    EXPECT_EQ(noPrivilege.calls, (Calls{"token", "privilege", "close"}));

    ScriptedSteps refused;
    refused.restartOk = false;
    EXPECT_FALSE(desk::request_restart(refused));
    EXPECT_EQ(refused.calls.back(), "close");
}

}  // namespace
