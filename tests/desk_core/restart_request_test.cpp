// The restart request's steps: token, shutdown privilege, restart; it stops
// at the first step that fails and always releases an opened token.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restart_request.h"

namespace {

class ScriptedSteps : public desk::RestartSteps {
public:
    bool tokenOk = true;
    bool privilegeOk = true;
    bool restartOk = true;
    std::vector<std::string> calls;
    uint32_t flags = 0;
    uint32_t reason = 0;

    bool OpenToken() override { return Record("token", tokenOk); }
    bool EnableShutdownPrivilege() override { return Record("privilege", privilegeOk); }
    bool RestartSystem(uint32_t f, uint32_t r) override {
        flags = f;
        reason = r;
        return Record("restart", restartOk);
    }
    void CloseToken() override { calls.push_back("close"); }

private:
    bool Record(const char* step, bool ok) {
        calls.push_back(step);
        return ok;
    }
};

using Calls = std::vector<std::string>;

TEST(RestartRequest, RestartsWithRebootForceAndThePlannedUpgradeReason) {
    ScriptedSteps steps;
    EXPECT_TRUE(desk::RequestRestart(steps));
    EXPECT_EQ(steps.calls, (Calls{"token", "privilege", "restart", "close"}));
    EXPECT_EQ(steps.flags, 6u);
    EXPECT_EQ(steps.reason, 0x80020003u);
    EXPECT_EQ(desk::kRestartTokenAccess, 0x28u);
}

TEST(RestartRequest, StopsAtTheFirstFailingStep) {
    ScriptedSteps noToken;
    noToken.tokenOk = false;
    EXPECT_FALSE(desk::RequestRestart(noToken));
    EXPECT_EQ(noToken.calls, (Calls{"token"}));

    ScriptedSteps noPrivilege;
    noPrivilege.privilegeOk = false;
    EXPECT_FALSE(desk::RequestRestart(noPrivilege));
    EXPECT_EQ(noPrivilege.calls, (Calls{"token", "privilege", "close"}));

    ScriptedSteps refused;
    refused.restartOk = false;
    EXPECT_FALSE(desk::RequestRestart(refused));
    EXPECT_EQ(refused.calls.back(), "close");
}

}  // namespace
