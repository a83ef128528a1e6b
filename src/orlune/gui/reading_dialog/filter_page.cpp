// SPDX-License-Identifier: MIT
#include "orlune/gui/reading_dialog/filter_page.h"

#include <wx/sizer.h>

#include "orlune/gui/layout.h"
#include "orlune/gui/reading_dialog/page_controls.h"
#include "orlune/reading/reading_settings_file.h"

namespace orlune::gui {

FilterPage::FilterPage(wxWindow* parent, const reading::ReadingSettings& settings)
    : wxPanel(parent), _given(settings) {
    const reading::ReadFilter& filter = settings.filter;
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* kinds = add_group(this, sizer, "Lines read");
    wxWindow* box = kinds->GetStaticBox();
    messages_check = add_check_box(box, kinds, "Messages", filter.messages);
    paid_check = add_check_box(box, kinds, "Super Chats and Stickers", filter.paid);
    memberships_check = add_check_box(box, kinds, "Memberships", filter.memberships);
    events_check =
        add_check_box(box, kinds, "Raids, polls, pinned messages and chat modes", filter.events);

    wxStaticBoxSizer* roles = add_group(this, sizer, "Authors read");
    box = roles->GetStaticBox();
    owner_check = add_check_box(box, roles, "Owner", filter.owner);
    moderators_check = add_check_box(box, roles, "Moderators", filter.moderators);
    members_check = add_check_box(box, roles, "Members", filter.members);
    verified_check = add_check_box(box, roles, "Verified", filter.verified);
    everyone_else_check = add_check_box(box, roles, "Everyone else", filter.everyone_else);

    ignored_authors_ctrl = add_lines_field(
        this, sizer, "Ignored authors, one name or channel a line", filter.ignored_authors);
    blocked_words_ctrl =
        add_lines_field(this, sizer, "Blocked words, one a line", filter.blocked_words);
    SetSizer(sizer);
}

void FilterPage::store(reading::ReadingSettings& settings) const {
    reading::ReadFilter& filter = settings.filter;
    filter.messages = messages_check->GetValue();
    filter.paid = paid_check->GetValue();
    filter.memberships = memberships_check->GetValue();
    filter.events = events_check->GetValue();
    filter.owner = owner_check->GetValue();
    filter.moderators = moderators_check->GetValue();
    filter.members = members_check->GetValue();
    filter.verified = verified_check->GetValue();
    filter.everyone_else = everyone_else_check->GetValue();
    filter.ignored_authors = lines_of(*ignored_authors_ctrl);
    filter.blocked_words = lines_of(*blocked_words_ctrl);
}

std::optional<std::string> FilterPage::problem() const {
    if (!_any_kind()) {
        return NO_KIND_READ;
    }
    if (!_any_role()) {
        return NO_ROLE_READ;
    }
    if (!_fits()) {
        return LISTS_TOO_LONG;
    }
    return std::nullopt;
}

wxWindow* FilterPage::problem_control() const {
    if (!_any_kind()) {
        return messages_check;
    }
    if (!_any_role()) {
        return owner_check;
    }
    if (!_fits()) {
        return ignored_authors_ctrl->GetLastPosition() > blocked_words_ctrl->GetLastPosition()
                   ? ignored_authors_ctrl
                   : blocked_words_ctrl;
    }
    return nullptr;
}

bool FilterPage::_fits() const {
    reading::ReadingSettings chosen = _given;
    store(chosen);
    return reading::fits_reading_settings_file(chosen);
}

bool FilterPage::_any_kind() const {
    return messages_check->GetValue() || paid_check->GetValue() || memberships_check->GetValue() ||
           events_check->GetValue();
}

bool FilterPage::_any_role() const {
    return owner_check->GetValue() || moderators_check->GetValue() || members_check->GetValue() ||
           verified_check->GetValue() || everyone_else_check->GetValue();
}

}  // namespace orlune::gui
