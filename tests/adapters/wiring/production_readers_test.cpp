// SPDX-License-Identifier: MIT
// The production wiring has a reader for every chat site a link can name: a
// site added to the link table without its reader would leave a stream the
// link field accepts that the program cannot follow.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "orlune/adapters/wiring/production_adapters.h"
#include "orlune/chat_client/site_readers.h"
#include "orlune/chat_client/stream_links.h"
#include "support/portable.h"

namespace orlune::adapters::wiring {
namespace {

TEST(ProductionReaders, EveryChatSiteHasAReader) {
    // A reader may ask its site at once: here nobody answers, at home.
    test_support::set_environment("ORLUNE_YOUTUBE_ORIGIN", "http://127.0.0.1:9");
    const chat_client::LiveChatReaderFactory factory = production_reader_factory();
    ASSERT_TRUE(factory);
    ASSERT_FALSE(chat_client::chat_sites().empty());
    for (const chat_client::ChatSite site : chat_client::chat_sites()) {
        SCOPED_TRACE(static_cast<int>(site));
        const chat_client::StreamLink stream{site, "AbCdEfGhI_-"};
        // The site's own reader is made, or fails as that site's reader does
        // when its site does not answer.
        try {
            EXPECT_NE(factory(stream), nullptr);
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()), chat_client::SITE_WITHOUT_READER_TEXT);
        }
    }
    // A site outside the table is refused by name, not read by another site's reader.
    const auto unknown = static_cast<chat_client::ChatSite>(chat_client::chat_sites().size() + 7);
    try {
        (void)factory(chat_client::StreamLink{unknown, "x"});
        ADD_FAILURE() << "an unknown site was given a reader";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), chat_client::SITE_WITHOUT_READER_TEXT);
    }
}

}  // namespace
}  // namespace orlune::adapters::wiring
