// Advertises one server until standard input closes: quillet_dnssd_advertise NAME ID PORT MODE.
// Prints "advertising" or "not advertising" once advertise has returned.
#include <cstdio>
#include <iostream>
#include <string>

#include "server/api/dnssd/advertise.hpp"
#include "server/core/log/log.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: quillet_dnssd_advertise NAME ID PORT MODE\n";
        return 2;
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
