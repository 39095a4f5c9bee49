#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>

namespace quillet::app {

class AppModel;
class MainWindowModel;

// Gives the memory that the app has let go back to the system.
//
// glibc keeps what a program frees in its arenas (one for the main thread and one for each other
// thread that allocates: Qt Quick's render and picture threads, the network's) and gives back by
// itself only free space at the top of an arena, which one live block above holds; it also keeps
// large blocks in the arenas once it has seen large blocks freed. After a long queue is cleared or
// a page of thousands of rows is left, most of what they took would stay resident for the rest
// of the session.

// Makes blocks of 128 KiB and more mappings of their own, unmapped as they are freed (glibc would
// otherwise raise that size up to 32 MiB as the app frees large blocks, and keep them), and has
// an arena's top given back from 128 KiB of free space. Called first thing in main, before other
// threads start.
void releaseLargeBlocksAtOnce();

// Asks glibc to give back every free page of every arena (malloc_trim) a few seconds after the
// main window let go of something large: a page left (another page shown, or a pushed page gone
// back from) or a queue that became shorter. The wait lets the release finish first: the page's
// items are deleted later, the scene graph frees their pictures with its next frame. Repeated
// releases meanwhile are given back once. Main thread only.
class MemoryReturn : public QObject {
  public:
    static constexpr std::chrono::milliseconds kDelay{3000};

    // `giveBack` gives the free memory back (malloc_trim by default; tests count the calls).
    MemoryReturn(AppModel& app, MainWindowModel& window, std::function<void()> giveBack = {},
                 std::chrono::milliseconds delay = kDelay, QObject* parent = nullptr);

    // Something large was let go: memory is given back after the delay.
    void released();

  private:
    std::function<void()> giveBack_;
    QTimer timer_;
    std::size_t queueLength_ = 0;
    int depth_ = 0;
};

}  // namespace quillet::app
