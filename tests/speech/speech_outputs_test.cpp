// SPDX-License-Identifier: MIT
#include "orlune/speech/speech_outputs.h"

#include <gtest/gtest.h>

#include <functional>

#include "speech/fake_speech_output_library.h"

namespace orlune::speech {
namespace {

using testing::FakeDevice;
using testing::FakeLibrary;
using testing::FakeSapi5Output;
using testing::FakeScript;
using Lines = std::vector<std::string>;

// Tests how a speech output is chosen, set up, compared and released, using a fake library whose
// script decides what exists and what fails. A test usually adjusts the script, calls the code
// under test, and then checks the output's type, the values the fake took on, the log of stop and
// close calls, or the number of outputs still alive. Outputs answer from the script as it stands
// when they are asked, so script changes and calls must keep their order within a test. The
// settings come from a small builder that throws if the engine identifier is unknown.
SpeechSettings with_engine(std::string_view engine, std::string device = "Default") {
    SpeechSettings settings;
    settings.engine = engine_from_identifier(engine).value();
    settings.output_device = std::move(device);
    return settings;
}

// Both lists come from one library with the script changed in between, so the second expectation
// also shows that availability is looked up again on each call. Only the SAPI5 entry depends on it
// here; the other two stay, in the same order.
TEST(EngineChoicesTest, OffersSapi5OnlyWhenItsTypeIsAvailable) {
    FakeLibrary library;
    using Choices = std::vector<std::pair<std::string_view, std::string_view>>;
    // The pairs hold views, not copies, so the text behind an identifier or label has to outlive
    // the list that the loop walks over.
    const auto choices = [&library] {
        Choices pairs;
        for (const EngineName& name : available_engine_choices(library.get())) {
            pairs.emplace_back(name.identifier, name.label);
        }
        return pairs;
    };
    EXPECT_EQ(choices(), (Choices{{"auto", "Auto"}, {"sapi5", "SAPI5"}, {"zavro", "ZAVRO"}}));
    library.script().sapi5_available = false;
    EXPECT_EQ(choices(), (Choices{{"auto", "Auto"}, {"zavro", "ZAVRO"}}));
}

// One row of the routing table: the script prepares the fake, settings and strict are the
// arguments, and the last three fields are the expected outcome. A row that expects an error has
// an empty kind, because a throw leaves the output pointer null.
struct RoutingCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::function<void(FakeScript&)> script;
    SpeechSettings settings;
    // When set, a SAPI5 request that cannot be met, or an automatic one without any output to
    // give, ends in a SpeechOutputError. When clear, the same situations give the automatic output
    // or null. An automatic request whose SAPI5 step fails is no error even when strict, as long
    // as the automatic output can be had.
    bool strict;
    std::string kind;  // of the result; empty for none
    std::string error;
    // Compared while the result is still held, so it lists what was released on the way to it and
    // not the end of the result itself.
    Lines log;
};

// GoogleTest finds this through the argument's namespace and uses it in failure messages; without
// it the struct would be shown as raw bytes. It must stay in the same namespace as RoutingCase.
void PrintTo(const RoutingCase& c, std::ostream* out) {
    *out << c.name;
}

class CreateOutputTest : public ::testing::TestWithParam<RoutingCase> {};

// Runs one row. The output and the error text both start empty, so a non-strict call that gives
// nothing is told apart from a strict failure only by the error staying empty.
TEST_P(CreateOutputTest, RoutesToTheRightOutput) {
    const RoutingCase& c = GetParam();
    FakeLibrary library;
    c.script(library.script());
    std::unique_ptr<SpeechOutput> output;
    std::string error;
    // Only SpeechOutputError is turned into text. Any other exception leaves the test body and
    // fails the row, so rows with failing queries also show that those failures stay inside
    // create_output.
    try {
        output = create_output(library.get(), c.settings, c.strict);
    } catch (const SpeechOutputError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.error);
    // Null has to be tested first because type() is called through the pointer. Every type other
    // than sapi5 is reported as "auto".
    const char* kind = !output ? "" : output->type() == OutputType::sapi5 ? "sapi5" : "auto";
    EXPECT_EQ(kind, c.kind);
    // The comparison depends on order: an output that was closed before it was stopped would fail
    // here.
    EXPECT_EQ(library.log(), c.log);
    // Whatever was not handed out has been destroyed.
    EXPECT_EQ(library.fake->log->alive, output ? 1 : 0);
}

// Makes the fake say that its first output is the system one, which is how the rows express that
// no screen reader is running. The answer matters only while there is a first output; a row below
// removes it and expects no replacement.
void no_screen_reader(FakeScript& s) {
    s.system_output = true;
}
// Nothing to change, since the fake's initial script already leads to the automatic output being
// kept.
void screen_reader(FakeScript&) {}

// Log entries name the kind, a number and the call, as in "auto#1 stop". Rows where construction
// fails expect no entry for that output, since there is nothing to stop or close. A refused rate
// differs: the SAPI5 output already exists, so it must be stopped and closed before the error or
// the fallback. Rows with a chosen device expect an empty log even with a screen reader, so no
// automatic output is opened and discarded first. Only the exact text "Default" counts as no
// choice; "default" is taken as a device name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateOutputTest,
    ::testing::Values(RoutingCase{"AutoWithAScreenReaderGivesTheAutoOutput",
                                  screen_reader,
                                  with_engine(ENGINE_AUTO),
                                  false,
                                  "auto",
                                  "",
                                  {}},
                      RoutingCase{"AutoWithoutAScreenReaderGivesSapi5AndReleasesTheAutoOutput",
                                  no_screen_reader,
                                  with_engine(ENGINE_AUTO),
                                  false,
                                  "sapi5",
                                  "",
                                  {"auto#1 stop", "auto#1 close"}},
                      RoutingCase{
                          "AutoWithoutAScreenReaderKeepsTheAutoOutputWhenSapi5FailsToConstruct",
                          [](FakeScript& s) {
                              s.system_output = true;
                              // The expected log is empty, so the automatic output must not be
                              // stopped until its replacement has been built. Releasing it earlier
                              // would leave the user with a closed output.
                              s.sapi5_construction_fails = true;
                          },
                          with_engine(ENGINE_AUTO),
                          false,
                          "auto",
                          "",
                          {}},
                      RoutingCase{"AutoWithoutAScreenReaderKeepsTheAutoOutputWithoutSapi5",
                                  [](FakeScript& s) {
                                      s.system_output = true;
                                      // Strict is set in this row and still no error is expected:
                                      // the automatic output is what was asked for, and SAPI5
                                      // would only have replaced it.
                                      s.sapi5_available = false;
                                  },
                                  with_engine(ENGINE_AUTO),
                                  true,
                                  "auto",
                                  "",
                                  {}},
                      RoutingCase{"AutoWithNoFirstOutputIsNotReplaced",
                                  [](FakeScript& s) {
                                      s.system_output = true;
                                      // The system answer stays true, so this row isolates the
                                      // first output: without one, that answer is not enough to
                                      // cause a replacement.
                                      s.first_output.reset();
                                  },
                                  with_engine(ENGINE_AUTO),
                                  false,
                                  "auto",
                                  "",
                                  {}},
                      RoutingCase{"AFailingFirstOutputQueryCountsAsNone",
                                  [](FakeScript& s) {
                                      s.system_output = true;
                                      // A failed query has the same effect as a missing first
                                      // output, so the automatic output is kept although the
                                      // system answer is true.
                                      s.first_output_fails = true;
                                  },
                                  with_engine(ENGINE_AUTO),
                                  false,
                                  "auto",
                                  "",
                                  {}},
                      RoutingCase{"AFailingSystemQueryCountsAsFalse",
                                  [](FakeScript& s) { s.system_output_fails = true; },
                                  with_engine(ENGINE_AUTO),
                                  false,
                                  "auto",
                                  "",
                                  {}},
                      RoutingCase{"AnAutoOutputWithoutTheOptionalQueriesIsKept",
                                  [](FakeScript& s) {
                                      s.system_output = true;
                                      // With nothing offered, the scripted answer of true cannot
                                      // be asked for. A missing answer must count as a reason to
                                      // keep the output, not to replace it.
                                      s.auto_offers.clear();
                                  },
                                  with_engine(ENGINE_AUTO),
                                  false,
                                  "auto",
                                  "",
                                  {}},
                      RoutingCase{"AutoWithAChosenDeviceGoesThroughSapi5EvenWithAScreenReader",
                                  screen_reader,
                                  with_engine(ENGINE_AUTO, "Headphones"),
                                  false,
                                  "sapi5",
                                  "",
                                  {}},
                      RoutingCase{"LowerCaseDefaultCountsAsAChosenDevice",
                                  screen_reader,
                                  with_engine(ENGINE_AUTO, "default"),
                                  false,
                                  "sapi5",
                                  "",
                                  {}},
                      RoutingCase{"AutoWithAChosenDeviceFallsBackToTheAutoOutputWhenSapi5Fails",
                                  [](FakeScript& s) { s.sapi5_construction_fails = true; },
                                  with_engine(ENGINE_AUTO, "Headphones"),
                                  true,
                                  "auto",
                                  "",
                                  {}},
                      RoutingCase{"NonStrictSapi5WithoutTheTypeGivesTheAutoOutput",
                                  [](FakeScript& s) { s.sapi5_available = false; },
                                  with_engine(ENGINE_SAPI5),
                                  false,
                                  "auto",
                                  "",
                                  {}},
                      RoutingCase{"StrictSapi5WithoutTheTypeFails",
                                  [](FakeScript& s) { s.sapi5_available = false; },
                                  with_engine(ENGINE_SAPI5),
                                  true,
                                  "",
                                  SAPI5_NOT_AVAILABLE,
                                  {}},
                      RoutingCase{"StrictSapi5WithARefusedRateFailsAndReleasesTheHalfMadeOutput",
                                  [](FakeScript& s) { s.refused = {"set_rate"}; },
                                  with_engine(ENGINE_SAPI5),
                                  true,
                                  "",
                                  SAPI5_NOT_INITIALIZED,
                                  {"sapi5#1 stop", "sapi5#1 close"}},
                      RoutingCase{"NonStrictSapi5WithARefusedRateFallsBackToTheAutoOutput",
                                  [](FakeScript& s) { s.refused = {"set_rate"}; },
                                  with_engine(ENGINE_SAPI5),
                                  false,
                                  "auto",
                                  "",
                                  {"sapi5#1 stop", "sapi5#1 close"}},
                      RoutingCase{"StrictSapi5WhoseConstructionFails",
                                  [](FakeScript& s) { s.sapi5_construction_fails = true; },
                                  with_engine(ENGINE_SAPI5),
                                  true,
                                  "",
                                  SAPI5_NOT_INITIALIZED,
                                  {}},
                      RoutingCase{"StrictAutoWithoutTheLibrary",
                                  [](FakeScript& s) { s.auto_available = false; },
                                  with_engine(ENGINE_AUTO),
                                  true,
                                  "",
                                  SPEECH_LIBRARY_MISSING,
                                  {}},
                      RoutingCase{"NonStrictAutoWithoutTheLibraryGivesNothing",
                                  [](FakeScript& s) { s.auto_available = false; },
                                  with_engine(ENGINE_AUTO),
                                  false,
                                  "",
                                  "",
                                  {}},
                      RoutingCase{"StrictAutoWhoseConstructionFails",
                                  [](FakeScript& s) { s.auto_construction_fails = true; },
                                  with_engine(ENGINE_AUTO),
                                  true,
                                  "",
                                  AUTO_NOT_INITIALIZED,
                                  {}},
                      RoutingCase{"NonStrictAutoWhoseConstructionFailsGivesNothing",
                                  [](FakeScript& s) { s.auto_construction_fails = true; },
                                  with_engine(ENGINE_AUTO),
                                  false,
                                  "",
                                  "",
                                  {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Values are limited by the bounds the SAPI5 type declares, not by the fallback ones. A rate of 9
// with a maximum of 5 becomes 5, a volume of 10 with a minimum of 20 becomes 20, and a pitch of -3
// lies within its range and passes unchanged.
TEST(CreateOutputSapi5Test, AppliesTheUsersVoiceAndValuesWithinTheDeclaredBounds) {
    FakeLibrary library;
    library.script().bounds.max_rate = 5;
    library.script().bounds.min_volume = 20;
    SpeechSettings settings = with_engine(ENGINE_SAPI5);
    settings.voice = "Bob Voice";
    settings.rate = 9;
    settings.pitch = -3;
    settings.volume = 10;
    auto output = create_output(library.get(), settings, true);
    // Casting to a reference throws std::bad_cast if the output is of another type, so wrong
    // routing ends the test here instead of giving meaningless field values.
    auto& sapi5 = dynamic_cast<FakeSapi5Output&>(*output);
    EXPECT_EQ(sapi5.voice, "Bob Voice");
    EXPECT_EQ(sapi5.rate, 5);
    EXPECT_EQ(sapi5.pitch, -3);
    EXPECT_EQ(sapi5.volume, 20);
}

// The four names differ from the listed "Bob Voice" in case, inner spacing, a leading space, or
// altogether. Each is ignored without an error although strict is set, so a voice that has been
// removed does not stop speech.
TEST(CreateOutputSapi5Test, AVoiceNotListedExactlyLeavesTheInitialVoice) {
    for (const char* voice : {"bob voice", "Bob  Voice", " Bob Voice", "Nobody"}) {
        FakeLibrary library;
        SpeechSettings settings = with_engine(ENGINE_SAPI5);
        settings.voice = voice;
        auto output = create_output(library.get(), settings, true);
        EXPECT_EQ(dynamic_cast<FakeSapi5Output&>(*output).voice, "Alice") << voice;
    }
}

// One row of the device table: the wanted name, the tokens in the order they are listed, an extra
// script step for failures, and the device in use afterwards. "(initial)" is what the fake reports
// while no device has been selected.
struct DeviceCase {
    const char* wanted;
    std::vector<FakeDevice> devices;
    std::function<void(FakeScript&)> script;
    std::string chosen;
};

// Case, spaces and punctuation do not count, so "speakers usb audio" finds "Speakers (USB Audio)",
// and part of a name such as "USB" is enough. "Monitor" matches nothing and changes nothing.
TEST(ApplySapi5OutputDeviceTest, ChoosesTheFirstMatchingTokenOrKeepsTheInitialDevice) {
    const std::vector<FakeDevice> usb_then_headphones{{"Speakers (USB Audio)"}, {"Headphones"}};
    const auto nothing = [](FakeScript&) {};
    // An empty key would be found inside every description, so without its exclusion from partial
    // matching "!!!" would select the first device. "---" still selects " --- " because the two
    // are equal once trimmed.
    const std::vector<DeviceCase> cases{
        {"speakers usb audio", usb_then_headphones, nothing, "Speakers (USB Audio)"},
        {"USB", usb_then_headphones, nothing, "Speakers (USB Audio)"},
        {"Speakers (USB Audio)", usb_then_headphones, nothing, "Speakers (USB Audio)"},
        {"  headphones ", usb_then_headphones, nothing, "Headphones"},
        {"Monitor", usb_then_headphones, nothing, "(initial)"},
        {"Default", usb_then_headphones, nothing, "(initial)"},
        {"   ", usb_then_headphones, nothing, "(initial)"},
        // Punctuation has an empty key, which takes part in exact comparison only.
        {"!!!", usb_then_headphones, nothing, "(initial)"},
        {"Headphones", {{"---"}, {"Headphones"}}, nothing, "Headphones"},
        {"---", {{" --- "}, {"Headphones"}}, nothing, " --- "},
        // Unreadable and blank descriptions are skipped; later tokens still count.
        {"Headphones", {{"Headphones", true}, {"  "}, {"Headphones 2"}}, nothing, "Headphones 2"},
        {"USB", usb_then_headphones, [](FakeScript& s) { s.list_devices_fails = true; },
         "(initial)"},
        {"USB", usb_then_headphones, [](FakeScript& s) { s.select_device_fails = true; },
         "(initial)"},
    };
    for (const auto& c : cases) {
        FakeLibrary library;
        library.script().devices = c.devices;
        c.script(library.script());
        // The output is taken straight from the fake, not through create_output, so the device
        // step runs once and nothing else touches the output.
        auto output = library.fake->sapi5_output();
        // Failures while listing or selecting must stay inside the call: a device that cannot be
        // set leaves speech on the initial one.
        EXPECT_NO_THROW(_apply_sapi5_output_device(*output, c.wanted));
        EXPECT_EQ(dynamic_cast<FakeSapi5Output&>(*output).device, c.chosen) << c.wanted;
    }
}

// Equal signatures mean that two outputs answer alike, not that they are the same object. The
// script is changed after the outputs were made, and each later signature has to reflect the
// change, so it must be computed from fresh queries.
TEST(OutputSignatureTest, TellsOutputsApartByKindFirstOutputAndSystemAnswer) {
    FakeLibrary library;
    auto& script = library.script();
    auto first = library.fake->auto_output();
    auto second = library.fake->auto_output();
    auto sapi5 = library.fake->sapi5_output();

    const std::optional<OutputSignature> screen_reader = _output_signature(first.get());
    EXPECT_EQ(screen_reader, _output_signature(second.get()));
    EXPECT_NE(screen_reader, _output_signature(sapi5.get()));
    EXPECT_NE(screen_reader, _output_signature(nullptr));
    EXPECT_EQ(_output_signature(nullptr), std::nullopt);

    script.system_output = true;
    const std::optional<OutputSignature> system_voice = _output_signature(first.get());
    EXPECT_NE(system_voice, screen_reader);
    // Yes, no and a failed query are three distinct answers. The scripted value is still true
    // here, so the failure has to win over it, and both automatic outputs must give the same
    // result.
    script.system_output_fails = true;
    const std::optional<OutputSignature> no_answer = _output_signature(first.get());
    EXPECT_NE(no_answer, system_voice);
    EXPECT_NE(no_answer, screen_reader);
    EXPECT_EQ(no_answer, _output_signature(second.get()));

    script.system_output_fails = false;
    // The system answer is back to true, as it was for system_voice, so the name of the first
    // output is the only difference left.
    script.first_output = "another_reader";
    EXPECT_NE(_output_signature(first.get()), system_voice);
    // A failing first-output query and a missing first output look the same.
    script.first_output.reset();
    const std::optional<OutputSignature> none = _output_signature(first.get());
    script.first_output_fails = true;
    EXPECT_EQ(_output_signature(first.get()), none);
    // The fields are set even though the first output is missing, because the queries were
    // offered. An unset field is kept for an output that does not offer the query, and the two
    // cases must not compare equal.
    EXPECT_TRUE(none->first_output.has_value());
    EXPECT_TRUE(none->system_output.has_value());
    // An output that answers neither question is told apart by its type alone.
    script.auto_offers.clear();
    EXPECT_NE(_output_signature(first.get()), none);
    EXPECT_EQ(_output_signature(first.get()), (OutputSignature{OutputType::automatic, {}, {}}));
}

// The stop call is logged although it fails, and close must follow it; otherwise a failing stop
// would leave the output open.
TEST(DisposeOutputTest, ClosesEvenWhenStopFailsAndSkipsWhatIsNotOffered) {
    FakeLibrary library;
    library.script().auto_stop_fails = true;
    auto output = library.fake->auto_output();
    _dispose_output(output.get());
    EXPECT_EQ(library.log(), (Lines{"auto#1 stop", "auto#1 close"}));

    library.script().auto_offers.clear();
    auto bare = library.fake->auto_output();
    _dispose_output(bare.get());
    _dispose_output(nullptr);
    // The two entries are those of the first output. Neither the output that offers nothing nor
    // the null pointer may add one.
    EXPECT_EQ(library.log().size(), 2u);
}

// The state is read back from a temporary output after the settings were applied, so it shows what
// took effect and not what was asked for. The unknown voice leaves "Alice", and a volume of 90
// with a maximum of 80 is reported as 80.
TEST(LoadSapi5StateTest, ReportsTheValuesInUseAndTheBoundsThenReleasesTheProbe) {
    FakeLibrary library;
    library.script().bounds.min_rate = -5;
    library.script().bounds.max_volume = 80;
    SpeechSettings settings = with_engine(ENGINE_SAPI5);
    settings.voice = "Not Installed";
    settings.rate = 2;
    settings.pitch = 4;
    settings.volume = 90;
    const Sapi5SettingsState state = load_sapi5_state(library.get(), settings);
    Sapi5SettingsState expected;
    expected.voices = {"Alice", "Bob Voice"};
    expected.voice = "Alice";
    expected.rate = 2;
    expected.pitch = 4;
    expected.volume = 80;
    expected.bounds.min_rate = -5;
    expected.bounds.max_volume = 80;
    EXPECT_EQ(state, expected);
    EXPECT_EQ(library.log(), (Lines{"sapi5#1 stop", "sapi5#1 close"}));
    // Stop and close alone are not enough; the probe must also have been destroyed by the time the
    // state is returned.
    EXPECT_EQ(library.fake->log->alive, 0);
}

TEST(LoadSapi5StateTest, WithoutSettingsProbesTheDefaultRecordOnSapi5) {
    FakeLibrary library;
    library.script().initial_voice.reset();
    // Differs from the default rate on purpose. Reading back 0 shows that the default record was
    // applied to the probe, where 7 would mean the engine's own value had been left in place.
    library.script().initial_rate = 7;
    const Sapi5SettingsState state = load_sapi5_state(library.get());
    // An output without a current voice is reported as empty text, not as an error.
    EXPECT_EQ(state.voice, "");
    EXPECT_EQ(state.rate, 0);
    EXPECT_EQ(state.volume, 100);
    EXPECT_EQ(state.bounds, SettingBounds{});
}

// Covers two failures: one after the probe exists, which must release it, and one before there is
// any probe.
TEST(LoadSapi5StateTest, PassesFailuresOnAndReleasesTheProbe) {
    FakeLibrary library;
    library.script().voices = {};
    library.script().list_voices_fails = true;
    try {
        load_sapi5_state(library.get(), with_engine(ENGINE_SAPI5));
        // FAIL returns from the test, so the log and lifetime checks below are reached only
        // through the std::runtime_error handler.
        FAIL() << "no error";
    } catch (const SpeechOutputError&) {
        // This handler stands ahead of the one for std::runtime_error so that a wrapped error
        // cannot be mistaken for the library's own.
        FAIL() << "the library's own error should pass unchanged";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "list_voices failed");
    }
    EXPECT_EQ(library.log(), (Lines{"sapi5#1 stop", "sapi5#1 close"}));
    EXPECT_EQ(library.fake->log->alive, 0);

    library.script().sapi5_available = false;
    // With the automatic output gone as well, the message must still be the one about SAPI5, since
    // that is the engine being probed.
    library.script().auto_available = false;
    // EXPECT_THROW checks only the type, so the inner handler compares the text and then throws
    // the same exception on for the outer check.
    EXPECT_THROW(
        {
            try {
                load_sapi5_state(library.get());
            } catch (const SpeechOutputError& e) {
                EXPECT_STREQ(e.what(), SAPI5_NOT_AVAILABLE);
                throw;
            }
        },
        SpeechOutputError);
}

// The scripted maximum of 5 stays in place throughout, so getting plain default bounds in the
// later steps shows that the declared ones were really not used. A failing query, a missing type
// and a null library all end in the same fallback.
TEST(DeclaredBoundsTest, ComeFromTheSapi5TypeAndFallBackWhenItCannotGiveThem) {
    FakeLibrary library;
    library.script().bounds.max_rate = 5;
    SettingBounds expected;
    expected.max_rate = 5;
    EXPECT_EQ(declared_bounds(library.get()), expected);
    library.script().bounds_fail = true;
    EXPECT_EQ(declared_bounds(library.get()), SettingBounds{});
    // Cleared first, so that the next expectation depends on the missing type alone.
    library.script().bounds_fail = false;
    library.script().sapi5_available = false;
    EXPECT_EQ(declared_bounds(library.get()), SettingBounds{});
    EXPECT_EQ(declared_bounds(nullptr), SettingBounds{});
}

// Spaces and brackets are dropped, not replaced, so the words run together, and the trailing digit
// is kept so that numbered devices remain distinct.
TEST(NormalizeDeviceNameTest, KeepsLowerCaseLettersAndDigits) {
    EXPECT_EQ(_normalize_device_name("Speakers (USB Audio) 2"), "speakersusbaudio2");
}

}  // namespace
}  // namespace orlune::speech
