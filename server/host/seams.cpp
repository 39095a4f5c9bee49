#include "server/host/seams.hpp"

namespace quillet::host {

std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folders(
    const std::vector<std::string>&, std::chrono::seconds, std::function<void()>) {
    return std::unexpected("folder watching is not part of this build");
}

std::unique_ptr<Advertisement> advertise(const std::string&, const std::string&, std::uint16_t,
                                         model::ServerMode) {
    return nullptr;
}

void start_upnp(const std::shared_ptr<api::Hub>&, std::uint16_t) {}

std::optional<std::string> openapi_json() {
    return std::nullopt;
}

}  // namespace quillet::host
