#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletUI/stub_link_fixture.hpp"

// Test support: the library views' view of the app model, recording every call, with its server
// on a local stub server (time limits on a manual clock).
namespace quillet::app::testing {

struct PlayCall {
    std::vector<kit::schemas::Track> tracks;
    std::int64_t startAt = 0;
};

// A zone command, with the number of plays asked for before it (so that its order against the
// plays shows).
struct CommandCall {
    kit::ZoneCommand command;
    std::size_t playsBefore = 0;
};

struct EnqueueCall {
    std::vector<kit::schemas::Track> tracks;
    bool next = false;
};

class FakeLibraryActions : public LibraryActions {
  public:
    const kit::QuilletServer& server() const override { return link.server; }
    void command(const kit::ZoneCommand& command) override;
    void play(const std::vector<kit::schemas::Track>& tracks, std::int64_t startAt) override;
    void enqueue(const std::vector<kit::schemas::Track>& tracks, bool next) override;
    void toggleFavorite(const kit::schemas::Track& track) override;
    void setTagTarget(std::optional<TagTarget> target) override;
    void setAlbumInfoTarget(std::optional<AlbumInfoTarget> target) override;
    const kit::ListQuery& focus() const override { return focusValue; }
    qint64 libraryVersion() const override { return libraryVersionValue; }
    void setFocus(const kit::ListQuery& focus) override;
    qint64 playlistsVersion() const override { return playlistsVersionValue; }
    void setPlaylistsVersion(qint64 version) override { playlistsVersionValue = version; }
    void refreshLibrary() override { ++refreshes; }
    const kit::schemas::ZoneState* zone() const override;
    bool isPlaying() const override { return playing; }
    void followZone(QObject* receiver, std::function<void()> changed) override;
    void alert(const QString& message, const QString& detail) override;

    ui::testing::StubLink link;

    // What the views asked for, in order.
    std::vector<CommandCall> commands;
    std::vector<PlayCall> plays;
    std::vector<EnqueueCall> enqueues;
    std::vector<kit::schemas::Track> favoriteToggles;
    std::vector<std::optional<TagTarget>> tagTargets;
    std::vector<std::optional<AlbumInfoTarget>> albumInfoTargets;
    std::vector<std::pair<QString, QString>> alerts;
    // Each focus set (the focus then reads the last one).
    std::vector<kit::ListQuery> focusSets;
    kit::ListQuery focusValue;
    qint64 libraryVersionValue = 0;
    qint64 playlistsVersionValue = 0;
    int refreshes = 0;

    // What the views read: the current zone (none by default) and whether it plays.
    std::optional<kit::schemas::ZoneState> currentZone;
    bool playing = false;
    // Sets the current zone and whether it plays, and tells the followers.
    void changeZone(std::optional<kit::schemas::ZoneState> zone, bool isPlaying);

  private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> zoneFollowers_;
};

}  // namespace quillet::app::testing
