#include "board_claim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "adapter_selection.h"
#include "board_claim_lock.h"
#include "console_output.h"
#include "device_table.h"
#include "process_identity.h"
#include "result_codes.h"
#include "transport.h"
#include "session.h"

namespace cv {
namespace {

// A wait beyond a day is taken as a day.
constexpr std::uint64_t kLongestWaitMs = 24ull * 60 * 60 * 1000;
constexpr std::int64_t kNoTestWait = -1;
std::atomic<std::int64_t> g_test_wait_ms{kNoTestWait};

enum class Scope { process, rig_folder, driver };

struct Domain {
    Scope scope = Scope::process;
    std::string name;
};

// One board claimed by one thread of this process.
struct Holding {
    std::thread::id owner;
    int depth = 0;
    std::string domain;
    BoardRun run;
    std::unique_ptr<SystemBoardLock> system_lock;  // none within the process only
};

struct Registry {
    std::mutex mutex;
    std::condition_variable freed;
    std::map<std::string, Holding> holdings;  // by key: domain and first device
};

// Never destroyed: a claim may still end while the process exits.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

// CV_NIC_SIM as an absolute folder, worked out once per value: a program
// that changes its working directory later still names the same folder.
std::string absolute_rig_folder(const char* rig) {
    static std::mutex mutex;
    static std::string value;
    static std::string folder;
    std::lock_guard<std::mutex> lock(mutex);
    if (value != rig) {
        value = rig;
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(rig, error);
        folder = error ? value : absolute.lexically_normal().string();
    }
    return folder;
}

// Where the claims of the current transport live. A transport put in place
// of the installed one (a rehearsal's clone, a test's) reaches a board no
// other program sees.
Domain claim_domain(const Session& session) {
    const char* rig = std::getenv("CV_NIC_SIM");
    const Transport& active = session.transport;
    if (active != installed_transport())
        return {Scope::process, "transport " + std::to_string(reinterpret_cast<std::uintptr_t>(active.ops)) + "/" +
                                    std::to_string(reinterpret_cast<std::uintptr_t>(active.context))};
    if (rig != nullptr && rig[0] != '\0') return {Scope::rig_folder, absolute_rig_folder(rig)};
#ifdef _WIN32
    return {Scope::driver, "driver"};
#else
    return {Scope::process, "built-in rig"};
#endif
}

// The key of a claim of this thread in `domain` that covers `device`, or null.
const std::string* own_holding(const Registry& claims, const std::string& domain, int device) {
    for (const auto& [key, holding] : claims.holdings)
        if (holding.owner == std::this_thread::get_id() && holding.domain == domain && in_board_run(holding.run, device))
            return &key;
    return nullptr;
}

ClaimHolder self() { return {own_process_id(), own_program_name()}; }

LockAttempt take_system_lock(const Domain& domain, int first_device, ClaimDeadline deadline) {
#ifdef _WIN32
    if (domain.scope == Scope::driver) return take_driver_board_lock(first_device, self(), deadline);
#endif
    return take_rig_board_lock(domain.name, first_device, self(), deadline);
}

ClaimHolder system_lock_holder(const Domain& domain, int first_device) {
#ifdef _WIN32
    if (domain.scope == Scope::driver) return driver_board_lock_holder(first_device);
#endif
    return rig_board_lock_holder(domain.name, first_device);
}

std::string in_use_text(int device, const ClaimHolder& holder) {
    const std::string who = holder.program.empty()
                                ? std::string("another program")
                                : holder.program + " (process " + std::to_string(holder.process_id) + ")";
    return "The board of " + interface_name(device) + " is in use by " + who + "; nothing was changed";
}

std::string unclaimable_text(int device, const std::string& why) {
    return "The board of " + interface_name(device) + " could not be claimed (" + why + "); nothing was changed";
}

}  // namespace

std::uint32_t board_claim_wait_ms() {
    if (const std::int64_t test_wait = g_test_wait_ms.load(); test_wait != kNoTestWait) return std::uint32_t(test_wait);
    const char* text = std::getenv(kBoardClaimWaitVariable);
    if (text == nullptr || text[0] < '0' || text[0] > '9') return kDefaultBoardClaimWaitMs;
    std::uint64_t wait = 0;
    for (; *text >= '0' && *text <= '9' && wait < kLongestWaitMs; ++text) wait = wait * 10 + std::uint64_t(*text - '0');
    return std::uint32_t(std::min(wait, kLongestWaitMs));
}

void set_board_claim_wait_ms_for_tests(std::optional<std::uint32_t> wait_ms) {
    g_test_wait_ms.store(wait_ms ? std::int64_t(*wait_ms) : kNoTestWait);
}

BoardClaim::BoardClaim(Session& session, ClaimNotice notice) {
    const int device = current_device(session);
    if (device < 0) {
        held_ = true;
        return;
    }
    const Domain domain = claim_domain(session);
    Registry& claims = registry();
    std::unique_lock<std::mutex> lock(claims.mutex);
    if (const std::string* key = own_holding(claims, domain.name, device)) {
        Holding& holding = claims.holdings[*key];
        ++holding.depth;
        key_ = *key;
        run_ = holding.run;
        held_ = true;
        return;
    }
    lock.unlock();
    run_ = board_run_of(session, device);
    if (run_.first_device < 0) run_ = {device, 1};
    key_ = domain.name + "#" + std::to_string(run_.first_device);
    const ClaimDeadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(board_claim_wait_ms());
    lock.lock();
    // Another thread of this process is waited for like another program.
    const bool free = claims.freed.wait_until(lock, deadline, [&] {
        const auto found = claims.holdings.find(key_);
        return found == claims.holdings.end() || found->second.owner == std::this_thread::get_id();
    });
    if (!free) {
        lock.unlock();
        refusal_ = in_use_text(device, self());
    } else if (auto found = claims.holdings.find(key_); found != claims.holdings.end()) {
        ++found->second.depth;  // this thread's, through another device of the board
        held_ = true;
        return;
    } else {
        Holding& holding = claims.holdings[key_];
        holding.owner = std::this_thread::get_id();
        holding.depth = 1;
        holding.domain = domain.name;
        holding.run = run_;
        if (domain.scope == Scope::process) {
            held_ = outermost_ = true;
            return;
        }
        // The system lock is sought outside the registry's mutex, while the
        // holding keeps the other threads of this process waiting.
        lock.unlock();
        LockAttempt attempt = take_system_lock(domain, run_.first_device, deadline);
        lock.lock();
        if (attempt.lock) {
            claims.holdings[key_].system_lock = std::move(attempt.lock);
            held_ = outermost_ = true;
            return;
        }
        claims.holdings.erase(key_);
        claims.freed.notify_all();
        lock.unlock();
        refusal_ = attempt.busy ? in_use_text(device, system_lock_holder(domain, run_.first_device))
                                : unclaimable_text(device, attempt.error);
    }
    if (notice == ClaimNotice::print) print_error(session, "%s\n", refusal_.c_str());
}

BoardClaim::~BoardClaim() {
    if (!held_ || key_.empty()) return;
    Registry& claims = registry();
    std::lock_guard<std::mutex> lock(claims.mutex);
    const auto found = claims.holdings.find(key_);
    if (found == claims.holdings.end() || --found->second.depth > 0) return;
    found->second.system_lock.reset();  // frees the board for other programs
    claims.holdings.erase(found);
    claims.freed.notify_all();
}

std::int32_t BoardClaim::result() const { return held_ ? result::kOk : result::kLockUnavailable; }

bool board_claim_held(Session& session) {
    const int device = current_device(session);
    if (device < 0) return false;
    const Domain domain = claim_domain(session);
    Registry& claims = registry();
    std::lock_guard<std::mutex> lock(claims.mutex);
    return own_holding(claims, domain.name, device) != nullptr;
}

}  // namespace cv
