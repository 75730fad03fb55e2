// A stand-in program for the process runner's own tests: reports what it
// was started with (arguments, one variable, directory, input) and exits
// with the status named by CV_E2E_EXIT.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    std::printf("argv0=%s\n", argv[0]);
    for (int i = 1; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    const char* probe = std::getenv("CV_E2E_PROBE");
    std::printf("env=%s\n", probe != nullptr ? probe : "(unset)");
    std::printf("cwd=%s\n", std::filesystem::current_path().filename().string().c_str());
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::printf("stdin=%s\n", input.c_str());
    std::fputs("to stderr\n", stderr);
    const char* status = std::getenv("CV_E2E_EXIT");
    return status != nullptr ? std::atoi(status) : 0;
}
