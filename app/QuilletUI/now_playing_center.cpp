#include "app/QuilletUI/now_playing_center.hpp"

namespace quillet::ui {

NowPlayingCenter::NowPlayingCenter() = default;
NowPlayingCenter::~NowPlayingCenter() = default;

void NowPlayingCenter::update(const std::optional<kit::schemas::Track>&, bool, std::int64_t,
                              const std::optional<QUrl>&) {}

}  // namespace quillet::ui
