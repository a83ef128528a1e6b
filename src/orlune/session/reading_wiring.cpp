// SPDX-License-Identifier: MIT
#include "orlune/session/reading_wiring.h"

#include "orlune/reading/read_filter.h"
#include "orlune/reading/reading_settings_file.h"
#include "orlune/reading/spoken_line.h"

namespace orlune::session {

namespace {

// Joins the session to the reading library: the store passes loading and saving on to the
// library's settings file functions, and the line selection is a set of small functions over a
// line maker and a compiled filter that they share. The selection must hear of a chosen filter
// before is_read follows it; until then the default one applies.
class FileReadingStore : public ReadingSettingsStore {
public:
    explicit FileReadingStore(speech::SettingsFiles& files) : _files(files) {}

    LoadedReadingSettings load() override {
        reading::ReadingSettingsLoad loaded =
            reading::load_reading_settings(_files, reading::reading_settings_path());
        return {std::move(loaded.settings), std::move(loaded.problem)};
    }

    void save(const reading::ReadingSettings& settings) override {
        reading::save_reading_settings(_files, reading::reading_settings_path(), settings);
    }

private:
    speech::SettingsFiles& _files;
};

}  // namespace

LineSelection reading_line_selection() {
    // Shared by line_for and forget_last_author, so that forgetting reaches the maker that makes
    // the lines, even when the selection is copied.
    auto maker = std::make_shared<reading::SpokenLineMaker>();
    // The filter is compiled once for each new choice, not for every line.
    struct CompiledFilter {
        reading::ReadFilter source;
        // Built from source, so it must stay declared after it: members are initialised in that
        // order.
        reading::ReadFilterCompiled compiled{source};
    };
    auto filter = std::make_shared<CompiledFilter>();
    return {
        .filter_chosen =
            [filter](const reading::ReadFilter& chosen) {
                // A change of other reading settings may bring the same filter again; the compiled
                // one is then kept.
                if (!(filter->source == chosen)) {
                    *filter = {chosen, reading::ReadFilterCompiled(chosen)};
                }
            },
        .is_read =
            [filter](const chat_client::ChatMessage& message) {
                return filter->compiled.is_read(message);
            },
        .kept_when_behind = &reading::kept_when_behind,
        .line_for =
            [maker](const chat_client::ChatMessage& message, const reading::CleanSpeech& options) {
                return maker->line_for(message, options);
            },
        .forget_last_author = [maker] { maker->forget_last_author(); },
    };
}

std::shared_ptr<ReadingSettingsStore> file_reading_store(speech::SettingsFiles* files) {
    // The store holds a reference, so files given by the caller must outlive it.
    return std::make_shared<FileReadingStore>(files != nullptr ? *files
                                                               : speech::real_settings_files());
}

}  // namespace orlune::session
