// Advertises one server until standard input closes: quillet_dnssd_advertise NAME ID PORT MODE.
// Prints "advertising" or "not advertising" once advertise has returned. With the environment
// variable QUILLET_TEST_FILE_LIMIT set, it first closes every inherited descriptor but the standard
// three and allows itself that many open files, so tests can starve the responder of sockets.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/log/log.hpp"
#include "server/dnssd/advertise.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: quillet_dnssd_advertise NAME ID PORT MODE\n";
        return 2;
    }
    if (const char* limit = std::getenv("QUILLET_TEST_FILE_LIMIT")) {
        ::close_range(3, ~0U, 0);
        const rlimit files{std::stoul(limit), std::stoul(limit)};
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    quillet::log::init();
    const auto mode = std::string(argv[4]) == "nas" ? quillet::model::ServerMode::nas
                                                    : quillet::model::ServerMode::local;
    auto responder = quillet::dnssd::advertise(
        argv[1], argv[2], static_cast<std::uint16_t>(std::stoul(argv[3])), mode);
    std::cout << (responder ? "advertising" : "not advertising") << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
