// SPDX-License-Identifier: MIT
#include "orlune/audio/temp_audio_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace orlune::audio {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Checks how a file type becomes an extension, and how clips are written to and removed from
// temporary files. The tests use the real file system and compare names, folders and contents,
// with this helper reading a file back byte for byte. Files that were written are removed again by
// the test that made them.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(AudioExt, IsLowerCaseWithoutLeadingPeriodsOrPathSeparators) {
    // Leading periods go first, then the separators, and periods uncovered by that stay:
    // "../../etc/x" becomes "/../etc/x" and then "..etcx". Only an empty type falls back to wav;
    // "/" ends up empty.
    const std::pair<const char*, const char*> cases[] = {
        {"", "wav"},
        {"wav", "wav"},
        {".MP3", "mp3"},
        {"..Ogg", "ogg"},
        {"a.b", "a.b"},
        {"../../etc/x", "..etcx"},
        {"..\\..\\evil", "..evil"},
        {"/", ""},
        {"m/p\\3", "mp3"},
    };
    for (const auto& [file_type, ext] : cases) {
        EXPECT_EQ(normalize_audio_ext(file_type), ext) << file_type;
    }
}

TEST(TempAudioFile, HoldsExactlyTheClipUnderTheTemporaryFolderWithPrefixAndSuffix) {
    const Bytes clip = {0, 1, 2, 255, 0, 7};
    const fs::path path = write_audio_file(clip, ".mp3");
    // Both with one trailing separator: Windows' temporary folder ends in one.
    EXPECT_EQ(path.parent_path() / "", fs::temp_directory_path() / "");
    const std::string name = path.filename().string();
    EXPECT_EQ(name.rfind("orlune-zavro-", 0), 0u) << name;
    EXPECT_EQ(path.extension(), ".mp3");
    // A name longer than prefix and suffix together has something between them that tells files
    // apart.
    EXPECT_GT(name.size(), std::string("orlune-zavro-.mp3").size());
    EXPECT_EQ(read_file(path), clip);
    remove_audio_file(path);
    EXPECT_FALSE(fs::exists(path));
    remove_audio_file(path);  // a second removal is harmless
}

TEST(TempAudioFile, EveryFileIsNewAndAnEmptyClipStillMakesAFile) {
    // The set drops equal paths, so 20 entries mean 20 different names. The files are removed only
    // afterwards, so no name becomes free during the loop.
    std::set<fs::path> paths;
    for (int i = 0; i < 20; ++i) {
        paths.insert(write_audio_file(Bytes{}, ".wav"));
    }
    EXPECT_EQ(paths.size(), 20u);
    for (const fs::path& path : paths) {
        EXPECT_EQ(fs::file_size(path), 0u);
        remove_audio_file(path);
    }
}

TEST(TempAudioFile, SeparatorsInTheFileTypeNeverLeaveTheTemporaryFolder) {
    const fs::path folder = fs::temp_directory_path() / "orlune-ext-test";
    // Leftovers of an interrupted run would upset the count of one file below.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path path =
        write_audio_file(Bytes{1}, "." + normalize_audio_ext("../..\\x/y"), folder);
    EXPECT_EQ(path.parent_path(), folder);
    // The type becomes "..xy" and the suffix "...xy"; extension() starts at the last period, hence
    // ".xy".
    EXPECT_EQ(path.extension(), ".xy");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

TEST(TempAudioFile, AFolderThatCannotBeWrittenFailsWithoutLeavingAFile) {
    // The parent is absent too, so the check after the throw also shows that no folder was created
    // on the way.
    const fs::path missing = fs::temp_directory_path() / "orlune-no-such-folder" / "deeper";
    EXPECT_THROW(write_audio_file(Bytes{1, 2}, ".wav", missing), std::runtime_error);
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace orlune::audio
