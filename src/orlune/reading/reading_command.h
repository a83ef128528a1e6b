#pragma once

// What the user can ask of reading while chat is followed, from the keys in
// the window, the global keys and the screen reader's own stop key alike.

#include <array>
#include <string_view>

namespace orlune::reading {

enum class ReadingCommand {
    pause_resume,  // pause reading, or resume it when paused
    skip,          // cut the line being spoken; the next one follows
    repeat,        // speak the last spoken line again
    read_newest,   // speak the newest line now, ahead of the waiting ones
    say_waiting,   // say how many lines wait ("3 waiting")
    start_stop,    // press Start, or Stop while a run is on
};

inline constexpr std::array<ReadingCommand, 6> ALL_READING_COMMANDS{
    ReadingCommand::pause_resume, ReadingCommand::skip,        ReadingCommand::repeat,
    ReadingCommand::read_newest,  ReadingCommand::say_waiting, ReadingCommand::start_stop,
};

}  // namespace orlune::reading
