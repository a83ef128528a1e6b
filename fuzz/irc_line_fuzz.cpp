// SPDX-License-Identifier: MIT
// Whatever a chat server sends, the IRC line parser keeps to its limits, and
// what a line means for the Twitch reader becomes a chat line that stays one
// line of bounded length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orlune/adapters/twitch/irc_line.h"
#include "orlune/adapters/twitch/twitch_events.h"
#include "orlune/chat_client/chat_message.h"

using namespace orlune::adapters::twitch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const std::string_view text : split_irc_lines(input)) {
        const auto line = parse_irc_line(text);
        if (!line) {
            continue;
        }
        if (line->command.empty() || line->tags.size() > MAX_IRC_TAGS ||
            line->params.size() > MAX_IRC_PARAMS || text.size() > MAX_IRC_LINE_BYTES) {
            std::abort();
        }
        const TwitchEvent event = interpret_twitch_line(*line, "justinfan1");
        if (event.kind == TwitchEvent::Kind::chat_item) {
            const std::string shown = orlune::chat_client::format_chat_message(event.message);
            if (shown.find_first_of("\r\n") != std::string::npos || shown.size() > 4096) {
                std::abort();
            }
        }
    }
    return 0;
}
