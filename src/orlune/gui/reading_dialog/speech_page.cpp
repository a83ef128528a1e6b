// SPDX-License-Identifier: MIT
#include "orlune/gui/reading_dialog/speech_page.h"

#include <wx/sizer.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <vector>

#include "orlune/gui/layout.h"
#include "orlune/gui/reading_dialog/page_controls.h"

namespace orlune::gui {

namespace {

using reading::LinkSpeech;
using reading::NameSpeech;
using reading::ResumeFrom;

// The waits and the longest messages offered; a stored value that is not
// among them is offered too.
const std::vector<int> OFFERED_SECONDS{5, 10, 15, 20, 30, 45, 60, 90, 120, 180, 300, 600};
// In rising order, as add_number_list expects. The 0 is the entry shown as NO_LIMIT.
const std::vector<int> OFFERED_CHARACTERS{0, 50, 100, 140, 200, 300, 500, 1000};
constexpr char NO_LIMIT[] = "No limit";

// One entry of a choice list: the setting's value and the text shown for it. The entry's index in
// its array is also its position in the list.
template <typename Value>
struct Option {
    Value value;
    const char* label;
};

// In this table and the two below, the first entry doubles as the fallback of position_of and
// value_of, so reordering changes what an unmatched value or an empty selection turns into.
constexpr std::array<Option<ResumeFrom>, 2> RESUME_OPTIONS{{
    {ResumeFrom::where_paused, "Where reading was paused"},
    {ResumeFrom::newest_line, "The newest line"},
}};

constexpr std::array<Option<LinkSpeech>, 3> LINK_OPTIONS{{
    {LinkSpeech::as_written, "As written"},
    {LinkSpeech::word_link, "The word link"},
    {LinkSpeech::site_name, "The site's name"},
}};

constexpr std::array<Option<NameSpeech>, 3> NAME_OPTIONS{{
    {NameSpeech::name_and_message, "Name and message"},
    {NameSpeech::message_only, "Message only"},
    {NameSpeech::name_when_changed, "Name only when the author changes"},
}};

// Keeps the array's order, so that item i of the list is options[i]; position_of and value_of
// translate between the two on that basis.
template <typename Value, std::size_t N>
wxArrayString labels_of(const std::array<Option<Value>, N>& options) {
    wxArrayString labels;
    for (const Option<Value>& option : options) {
        labels.Add(option.label);
    }
    return labels;
}

// The list position to select for a stored value: LinkSpeech::site_name gives 2 in LINK_OPTIONS. A
// value that is not in the table gives 0, so the page shows the first option and store() then
// writes that one.
template <typename Value, std::size_t N>
int position_of(const std::array<Option<Value>, N>& options, Value value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (options[i].value == value) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// The value the list shows; the first one when nothing is selected.
template <typename Value, std::size_t N>
Value value_of(const std::array<Option<Value>, N>& options, const wxChoice& choice) {
    const int position = choice.GetSelection();
    // With nothing selected GetSelection() returns wxNOT_FOUND, which is -1. The upper bound keeps
    // the index inside the array.
    if (position < 0 || static_cast<std::size_t>(position) >= N) {
        return options[0].value;
    }
    return options[static_cast<std::size_t>(position)].value;
}

// The setting is a std::size_t but the list works with int, so a larger number is capped before
// the cast instead of turning into an unrelated or negative one. With a 32-bit int, 3000000000 is
// shown as 2147483647, and store() writes that capped number back.
int shown_characters(std::size_t characters) {
    constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(std::min(characters, largest));
}

}  // namespace

// Creates the controls in the order the header lists them, which makes that the tab order; a new
// control belongs at the matching place in both. Each control gets its value from `settings` as it
// is created.
SpeechPage::SpeechPage(wxWindow* parent, const reading::ReadingSettings& settings)
    : wxPanel(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    resume_from_choice =
        add_choice(this, sizer, "After a pause, resume from", labels_of(RESUME_OPTIONS),
                   position_of(RESUME_OPTIONS, settings.resume_from));

    wxStaticBoxSizer* catch_up = add_group(this, sizer, "Catching up");
    wxWindow* box = catch_up->GetStaticBox();
    const reading::CatchUp& behind = settings.catch_up;
    catch_up_check =
        add_check_box(box, catch_up, "Skip lines when reading falls behind", behind.enabled);
    // A wait below one second would leave nothing waiting at all.
    behind_seconds_choice = add_number_list(box, catch_up, "Seconds behind", OFFERED_SECONDS,
                                            std::max(behind.behind_seconds, 1));
    keep_paid_check =
        add_check_box(box, catch_up, "Still read Super Chats and Stickers", behind.keep_paid);
    keep_memberships_check =
        add_check_box(box, catch_up, "Still read memberships", behind.keep_memberships);

    wxStaticBoxSizer* clean = add_group(this, sizer, "Clean speech");
    // `box` is pointed at the second group from here on, so that the controls below become
    // children of "Clean speech" and not of "Catching up".
    box = clean->GetStaticBox();
    const reading::CleanSpeech& speech = settings.clean_speech;
    links_choice = add_choice(box, clean, "Links", labels_of(LINK_OPTIONS),
                              position_of(LINK_OPTIONS, speech.links));
    collapse_repeats_check =
        add_check_box(box, clean, "Say repeated emoji and characters once, with their count",
                      speech.collapse_repeats);
    custom_emoji_check =
        add_check_box(box, clean, "Say custom emoji by name", speech.custom_emoji_names);
    // A stored 120 appears between 100 and 140 and is selected, so accepting the dialog without
    // touching this list keeps 120.
    max_characters_choice =
        add_number_list(box, clean, "Longest spoken message in characters", OFFERED_CHARACTERS,
                        shown_characters(speech.max_characters), NO_LIMIT);
    names_choice = add_choice(box, clean, "Author names", labels_of(NAME_OPTIONS),
                              position_of(NAME_OPTIONS, speech.names));
    SetSizer(sizer);

    catch_up_check->Bind(wxEVT_CHECKBOX, &SpeechPage::on_catch_up_changed, this);
    // Creating the check box with its value sends no wxEVT_CHECKBOX, so the first enabled state
    // has to be set directly.
    _update_enabled();
}

// The reverse of the constructor: each control goes back to the field it was filled from, and the
// rest of `settings` is left alone.
void SpeechPage::store(reading::ReadingSettings& settings) const {
    settings.resume_from = value_of(RESUME_OPTIONS, *resume_from_choice);
    reading::CatchUp& behind = settings.catch_up;
    behind.enabled = catch_up_check->GetValue();
    // The catch-up details are read even while they are disabled, so switching catching up off and
    // on again does not lose them.
    behind.behind_seconds = number_of(*behind_seconds_choice);
    behind.keep_paid = keep_paid_check->GetValue();
    behind.keep_memberships = keep_memberships_check->GetValue();
    reading::CleanSpeech& speech = settings.clean_speech;
    speech.links = value_of(LINK_OPTIONS, *links_choice);
    speech.collapse_repeats = collapse_repeats_check->GetValue();
    speech.custom_emoji_names = custom_emoji_check->GetValue();
    // number_of gives 0 for "No limit", the same 0 the setting holds for it. The list has no
    // negative numbers, so the cast cannot wrap.
    speech.max_characters = static_cast<std::size_t>(number_of(*max_characters_choice));
    speech.names = value_of(NAME_OPTIONS, *names_choice);
}

void SpeechPage::on_catch_up_changed(wxCommandEvent& /*event*/) {
    _update_enabled();
}

// Serves both the constructor and the check box event, so it sets the state in both directions. It
// needs all four catch-up controls to exist already. Disabling leaves their values as they are.
void SpeechPage::_update_enabled() {
    const bool catching_up = catch_up_check->GetValue();
    behind_seconds_choice->Enable(catching_up);
    keep_paid_check->Enable(catching_up);
    keep_memberships_check->Enable(catching_up);
}

}  // namespace orlune::gui
