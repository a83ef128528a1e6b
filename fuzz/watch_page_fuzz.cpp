// SPDX-License-Identifier: MIT
// Whatever page YouTube sends, reading it either refuses it with ReaderError,
// tells that the stream has ended (StreamEnded), or gives what the reader
// needs to poll: a client version and a continuation.
// Input: the effective URL on the first line, the page after it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/adapters/youtube/watch_page.h"
#include "orlune/chat_client/live_chat_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune::adapters::youtube;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto line_end = input.find('\n');
    const std::string_view url =
        line_end == std::string_view::npos ? "" : input.substr(0, line_end);
    const std::string_view html =
        line_end == std::string_view::npos ? input : input.substr(line_end + 1);

    // A found object lies in the text, from a '{' at or after the marker.
    const std::string_view object = find_json_object(html, "ytcfg.set({");
    if (!object.empty() && (object.front() != '{' || object.data() < html.data() ||
                            object.data() + object.size() > html.data() + html.size())) {
        std::abort();
    }
    try {
        const WatchPage page = parse_watch_page(html, url);
        if (page.client_version.empty() || page.continuation.empty()) {
            std::abort();
        }
    } catch (const ReaderError&) {
        // The expected refusal of a page that cannot be followed.
    } catch (const orlune::chat_client::StreamEnded&) {
        // A replay: the stream is over, which the reader tells as such.
    }
    return 0;
}
