// SPDX-License-Identifier: MIT
#pragma once

// The Reading options dialog tests' fixture: the dialog on a shown parent
// window, with what every dialog test shares (dialog_fixture_support.h).

#include <wx/textctrl.h>

#include "gui/dialog_fixture_support.h"
#include "orlune/gui/reading_dialog/reading_dialog.h"

namespace orlune::gui::testing {

inline void type_lines(wxTextCtrl& field, const wxString& text) {
    field.SetValue(text);
}

class ReadingDialogTest : public DialogFixture<ReadingOptionsDialog> {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        parent_window().Show();
    }

    ReadingOptionsDialog& open(const reading::ReadingSettings& settings = {}) {
        return make_dialog(settings);
    }
};

}  // namespace orlune::gui::testing
