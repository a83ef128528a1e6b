// SPDX-License-Identifier: MIT
// Whatever reading.json holds, reading it either refuses it or gives settings
// that, written out, read back unchanged and are written the same again; and
// what would be written is refused for saving exactly when the loader would
// refuse it for its size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "orlune/reading/reading_settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune::reading;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadingSettings settings;
    try {
        settings = parse_reading_settings(bytes);
    } catch (const std::invalid_argument&) {
        return 0;  // no JSON object: the loader gives the defaults and says so
    }
    const std::string written = format_reading_settings(settings);
    const bool fits = written.size() <= orlune::speech::MAX_SETTINGS_FILE_BYTES;
    if (fits_reading_settings_file(settings) != fits) {
        std::abort();
    }
    ReadingSettings reread;
    try {
        reread = parse_reading_settings(written);
    } catch (...) {
        std::abort();  // a file the program wrote is one it reads
    }
    if (reread != settings || format_reading_settings(reread) != written) {
        std::abort();
    }
    return 0;
}
