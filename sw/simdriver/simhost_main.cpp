// simhost: the simulated adapter as a Windows program. It serves a rig
// directory to the simulated driver (cvsimdrv.sys) over the pipe
// \\.\pipe\cv_simhost, one request at a time, until `simhost --stop`.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host_control.h"
#include "host_pipe.h"
#include "host_session.h"
#include "rig.h"

namespace {

constexpr DWORD kStopTimeoutMs = 30000;

const char kUsage[] =
    "usage: simhost RIG_DIRECTORY   serve the rig to the simulated driver until stopped\n"
    "       simhost --stop          stop the running host\n"
    "       simhost --status        say whether a host is running\n"
    "Exit status 0; 1 on a usage error; 2 when the rig cannot be served or the host\n"
    "does not stop; 3 when --stop or --status finds no host running.\n";

int usage_error() {
    std::fputs(kUsage, stderr);
    return 1;
}

void print_serving(const std::string& directory, const cvsim::Rig& rig) {
    std::printf("simhost: serving %s, devices", directory.c_str());
    for (int device : rig.device_numbers()) std::printf(" %d", device);
    std::printf("\n");
    std::fflush(stdout);
}

// The serving thread answers one request at a time, holding `answering`
// while it does; the main thread waits for the stop event, takes
// `answering` so that no request is left half answered, and ends the
// process, which ends the serving thread wherever it waits.
struct Server {
    cvhost::HostPipe pipe;
    cvhost::HostSession* session = nullptr;
    std::mutex answering;
    HANDLE stop = nullptr;
    DWORD pipe_error = 0;  // set when the pipe fails to take a client
};

// Answers requests for ever; a driver that goes away (stopped, or its pipe
// closed after an error) is waited for again.
void serve(Server* server) {
    static std::uint8_t request[CV_HOST_MAX_MESSAGE];
    static std::uint8_t reply[CV_HOST_MAX_MESSAGE];
    for (;;) {
        if (!server->pipe.accept()) {
            const DWORD code = GetLastError();
            const std::lock_guard<std::mutex> lock(server->answering);
            server->pipe_error = code != 0 ? code : ERROR_GEN_FAILURE;
            SetEvent(server->stop);
            return;
        }
        DWORD length = 0;
        while (server->pipe.read(request, sizeof(request), &length)) {
            const std::lock_guard<std::mutex> lock(server->answering);
            const std::size_t reply_length = server->session->serve(request, length, reply, GetTickCount64());
            if (!server->pipe.write(reply, DWORD(reply_length))) break;
        }
        server->pipe.drop_client();
    }
}

int run_host(const std::string& directory) {
    std::string error;
    cvhost::HostPresence presence;
    if (!presence.claim(&error)) {
        std::fprintf(stderr, "simhost: %s\n", error.c_str());
        return 2;
    }
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(directory, &error);
    if (!rig) {
        std::fprintf(stderr, "simhost: %s\n", error.c_str());
        return 2;
    }
    static Server server;
    if (!server.pipe.create(&error)) {
        std::fprintf(stderr, "simhost: %s\n", error.c_str());
        return 2;
    }
    cvhost::HostSession session(*rig);
    server.session = &session;
    server.stop = presence.stop_event();
    print_serving(directory, *rig);
    std::thread(serve, &server).detach();

    WaitForSingleObject(server.stop, INFINITE);
    const std::lock_guard<std::mutex> lock(server.answering);
    if (server.pipe_error != 0) std::fprintf(stderr, "simhost: the pipe failed (error %lu)\n", server.pipe_error);
    std::printf("simhost: stopped after %llu requests\n", static_cast<unsigned long long>(session.requests()));
    std::fflush(stdout);
    std::fflush(stderr);
    presence.release();
    ExitProcess(server.pipe_error != 0 ? 2 : 0);
}

int stop_host() {
    switch (cvhost::stop_running_host(kStopTimeoutMs)) {
        case cvhost::StopResult::kStopped: return 0;
        case cvhost::StopResult::kNoHost:
            std::fprintf(stderr, "simhost: no host is running\n");
            return 3;
        case cvhost::StopResult::kStillRunning: break;
    }
    std::fprintf(stderr, "simhost: the host did not stop within %lu ms\n", static_cast<unsigned long>(kStopTimeoutMs));
    return 2;
}

int show_status() {
    const bool running = cvhost::host_running();
    std::printf("simhost: %s\n", running ? "running" : "no host is running");
    return running ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return usage_error();
    if (std::strcmp(argv[1], "--stop") == 0) return stop_host();
    if (std::strcmp(argv[1], "--status") == 0) return show_status();
    if (argv[1][0] == '-') return usage_error();
    return run_host(argv[1]);
}
