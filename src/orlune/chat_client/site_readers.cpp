// SPDX-License-Identifier: MIT
#include "orlune/chat_client/site_readers.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace orlune::chat_client {

// Folds the per-site factories into one that picks by site at each call, so a site without a
// reader fails only when a connection to it is attempted.
LiveChatReaderFactory reader_factory_by_site(std::vector<SiteReader> rows) {
    if (std::none_of(rows.begin(), rows.end(),
                     [](const SiteReader& row) { return static_cast<bool>(row.factory); })) {
        return {};
    }
    // The closure owns the table, so the returned factory stays usable after the caller's rows are
    // gone.
    return [rows = std::move(rows)](const StreamLink& stream) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const SiteReader& candidate) {
            return candidate.site == stream.site;
        });
        if (row == rows.end() || !row->factory) {
            throw std::runtime_error(std::string(SITE_WITHOUT_READER_TEXT));
        }
        return row->factory(stream);
    };
}

}  // namespace orlune::chat_client
