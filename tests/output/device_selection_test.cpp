// Device listing, naming, selection and format negotiation, on the fake platform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "output/device.h"
#include "output/device_open.h"
#include "output/endpoint_player.h"
#include "output/fake/fake_platform.h"
#include "output/output_format.h"
#include "output/render_harness.h"
#include "player/player_state.h"
#include "sorel.h"

namespace sorel {
namespace {

using fake::FakeEndpointSetup;
using fake::ScopedFakePlatform;
using fake::Variant;
using platform::EndpointKind;

// Runs device listing, selection, format negotiation and loss notification against a fake platform
// whose endpoints each test lays out. The listing and selection tests share one set of five
// endpoints. The negotiation tests set the requested name and width, which are process-wide, call
// ProbeDevice and compare both its answer and the formats the fake saw, so the order of attempts
// counts as well as the outcome. The notification test calls the player's notification client
// directly and counts the losses reported.
const std::string kWide = "\xC3\x9C" "ber DAC \xE2\x82\xAC";  // "Über DAC €"

class DeviceSelectionTest : public ::testing::Test {
 protected:
  // The position in this list is the device index the tests use. The two Twins differ only in id
  // and kind, which makes the index hint matter, and the empty name at index 3 is listed under a
  // placeholder.
  void SetUp() override {
    fake_->endpoints = {
        {"Alpha", "alpha", EndpointKind::kHardware},
        {"Twin", "twin-1", EndpointKind::kHardware},
        {"Twin", "twin-2", EndpointKind::kSoftware},
        {"", "unreadable", EndpointKind::kSoftware},
        {kWide, "wide", EndpointKind::kHardware},
    };
  }
  ScopedFakePlatform fake_;
};

TEST_F(DeviceSelectionTest, ListsNamesAndKinds) {
  ASSERT_EQ(DeviceCount(), 5);
  const char* names[] = {"Alpha", "Twin", "Twin", "<Device not available>", kWide.c_str()};
  const int32_t kinds[] = {0, 0, 1, 1, 0};
  for (int32_t i = 0; i < 5; ++i) {
    char name[64];
    DeviceNameUtf8(i, name, sizeof name);
    EXPECT_STREQ(name, names[i]);
    EXPECT_EQ(DeviceKind(i), kinds[i]);
  }
  for (int32_t outside : {-1, 5}) {
    // The buffers start with text in them, so an empty result proves that the call wrote the
    // terminator.
    char name[8] = "x";
    DeviceNameUtf8(outside, name, sizeof name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(DeviceKind(outside), -1);
    wchar_t wide[8] = L"x";
    EXPECT_EQ(DeviceName(outside, wide, 8), 0);
    EXPECT_STREQ(wide, L"");
  }
  wchar_t wide[8];
  // The result counts characters without the terminator.
  EXPECT_EQ(DeviceName(0, wide, 8), 5);
  EXPECT_STREQ(wide, L"Alpha");
  EXPECT_EQ(DeviceName(0, wide, 3), 2);  // cut, terminated inside the buffer
  EXPECT_STREQ(wide, L"Al");
}

TEST_F(DeviceSelectionTest, SmallBuffersStayInsideAndKeepCharactersWhole) {
  // kWide is 13 bytes long, so the sizes run from 1, room for the terminator alone, to 14, where
  // the whole name fits. Size 12 leaves room for 11 bytes, but the euro sign begins at byte 10 and
  // takes three, so a cut at 11 would fail and one at 10 passes.
  for (int32_t size = 1; size <= static_cast<int32_t>(kWide.size()) + 1; ++size) {
    char buffer[64];
    // The filler makes a write at or past the given size visible.
    std::memset(buffer, '#', sizeof buffer);
    DeviceNameUtf8(4, buffer, size);
    for (size_t i = static_cast<size_t>(size); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << size;
    size_t length = std::strlen(buffer);
    ASSERT_LT(length, static_cast<size_t>(size));
    EXPECT_EQ(kWide.compare(0, length, buffer), 0) << size;
    // The cut falls before a lead byte (or the end), never inside a character.
    if (length < kWide.size()) {
      // UTF-8 continuation bytes have the top bits 10; finding one at the cut would mean that a
      // character was split.
      EXPECT_NE(static_cast<unsigned char>(kWide[length]) & 0xC0, 0x80) << size;
    }
  }
}

TEST_F(DeviceSelectionTest, NameAndIndexHintChooseTheEndpoint) {
  struct Case {
    std::string name;
    int32_t hint;
    bool useHint;
    std::optional<int32_t> expected;
  };
  // An expected value is an index into the fixture's list. "twin" with hint 1 points at a Twin,
  // yet a hint never overrides a name that differs. The empty name finds nothing although endpoint
  // 3 has one, because that endpoint goes by its placeholder.
  const Case cases[] = {
      {"Twin", 2, true, 2},     // the hint names a matching endpoint
      {"Twin", 2, false, 1},    // the probe ignores the hint
      {"Twin", 0, true, 1},     // hint on another name: first match
      {"Twin", 99, true, 1},    // hint out of range
      {"Twin", -1, true, 1},
      {"twin", 1, true, std::nullopt},  // case matters
      {"", 0, true, std::nullopt},
      {"<Device not available>", 0, true, 3},
      {kWide, 0, false, 4},
  };
  for (const Case& c : cases) {
    test::SetDeviceName(c.name, c.hint);
    EndpointPlayer player;
    OpenEnumerator(player);
    // Selection works on the list held by the player, so the enumerator is opened and the list
    // filled first.
    ListEndpoints(player);
    EXPECT_EQ(SelectEndpoint(player, c.useHint), c.expected) << c.name << " hint " << c.hint;
  }
}

TEST(FormatNegotiationTest, TriesTheVariantsInTheRequestedOrder) {
  // A variant is the bytes per stereo frame and the valid bits per sample; k24in32 carries 24
  // valid bits in 4-byte samples, hence 8 and 24.
  const Variant k24{6, 24}, k32{8, 32}, k24in32{8, 24};
  struct Case {
    int32_t bits;
    std::vector<Variant> accepts;
    std::vector<Variant> tested;
    int32_t result;
  };
  // The attempts end at the first variant accepted. A request for 24 on a device that takes only
  // k24in32 asks for k24, is refused, then asks for k24in32 and succeeds; a request for 32 has no
  // second choice.
  const Case cases[] = {
      {24, {k24, k32, k24in32}, {k24}, 1},
      {24, {k24in32}, {k24, k24in32}, 1},
      {24, {k32}, {k24, k24in32}, 0},  // 32 is no fallback for 24
      {32, {k32}, {k32}, 1},
      {32, {k24, k24in32}, {k32}, 0},
      {0, {k24in32}, {k32, k24, k24in32}, 1},
      {16, {k24}, {k32, k24}, 1},  // any other width is automatic
      {0, {}, {k32, k24, k24in32}, 0},
  };
  for (const Case& c : cases) {
    // A fresh fake for each case keeps the formats tested by earlier cases out of the comparison.
    ScopedFakePlatform fake;
    fake->endpoints = {{"DAC", "dac", EndpointKind::kHardware, c.accepts}};
    test::SetDeviceName("DAC");
    RequestedBits.store(c.bits);
    EXPECT_EQ(ProbeDevice(), c.result) << "bits " << c.bits;
    EXPECT_EQ(fake->observed().formatsTested, c.tested) << "bits " << c.bits;
    if (c.result == 1) {
      EXPECT_EQ(OutputFormatRef.load(), &OutputFormat);
      // After a success the last variant tested is the accepted one, so the published format must
      // match it.
      EXPECT_EQ((Variant{OutputFormat.nBlockAlign, OutputFormat.wValidBitsPerSample}), c.tested.back());
    }
  }
  RequestedBits.store(0);
}

TEST(FormatNegotiationTest, DeviceFormatsTellsWhichVariantsADeviceTakes) {
  const Variant k24{6, 24}, k32{8, 32}, k24in32{8, 24};
  ScopedFakePlatform fake;
  fake->endpoints = {{"All", "all", EndpointKind::kHardware, {k24, k32, k24in32}},
                     {"Only32", "only32", EndpointKind::kHardware, {k32}},
                     {"Packed", "packed", EndpointKind::kHardware, {k24, k24in32}},
                     {"None", "none", EndpointKind::kHardware, {}},
                     {"Busy", "busy", EndpointKind::kHardware, {k32}, /*activationFails=*/true}};
  // Busy would take 32 bits but cannot be activated, so it reports 0 like None; -1 is kept for an
  // index outside the list.
  const int32_t expected[] = {SOREL_FORMAT_24 | SOREL_FORMAT_32 | SOREL_FORMAT_24_IN_32, SOREL_FORMAT_32,
                              SOREL_FORMAT_24 | SOREL_FORMAT_24_IN_32, 0, 0};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(DeviceFormats(i), expected[i]) << i;
  EXPECT_EQ(DeviceFormats(-1), -1);
  EXPECT_EQ(DeviceFormats(5), -1);
  // Asking leaves the process's device format alone (a playback may be using it).
  BuildOutputFormat(OutputVariant::kPacked24);
  // Device 1 takes only 8-byte frames, so a changed process format would show up as 8 instead of
  // 6.
  DeviceFormats(1);
  EXPECT_EQ(OutputFormat.nBlockAlign, 6);
}

TEST(FormatNegotiationTest, ProbeFailsWithoutADeviceToTest) {
  ScopedFakePlatform fake;
  FakeEndpointSetup refusing{"DAC", "dac"};
  refusing.activationFails = true;
  fake->endpoints = {refusing};
  test::SetDeviceName("DAC");
  EXPECT_EQ(ProbeDevice(), 0);
  EXPECT_TRUE(fake->observed().formatsTested.empty());
  test::SetDeviceName("Other");
  EXPECT_EQ(ProbeDevice(), 0);
  // The single activation belongs to the first probe; the second found no endpoint of that name
  // and activated nothing.
  EXPECT_EQ(fake->observed().activatedIds.size(), 1u);
}

TEST(FormatNegotiationTest, AlignedDurationOfTheDevicePeriod) {
  // Durations are in units of 100 ns: 3520 frames at 352800 Hz last 99773.2 units, which gives
  // 99773, while 3528 frames are exactly 10 ms.
  EXPECT_EQ(AlignedDuration(3520, 352800), 99773);
  EXPECT_EQ(AlignedDuration(3528, 352800), 100000);
}

// The device notifications reach DeviceLost only for the attached endpoint and only
// when it leaves the active state or goes away.
TEST(DeviceNotificationTest, OnlyTheAttachedEndpointIsLost) {
  struct Recording final : PlayerCallbacks {
    void VolumeChanged(float, bool) override {}
    void RenderEnded() override {}
    void Reserved() override {}
    void DeviceLost() override { ++lost; }
    int lost = 0;
  };
  struct Case {
    const char* id;
    bool removed;
    bool active;
    int lost;
  };
  // The active flag is read only for state changes; the removal cases ignore it.
  const Case cases[] = {
      {"dac", true, false, 1}, {"dac", false, false, 1}, {"dac", false, true, 0},
      {"other", true, false, 0}, {"other", false, false, 0},
  };
  for (const Case& c : cases) {
    // Declared before the player, so it outlives the pointer the player keeps to it.
    Recording callbacks;
    EndpointPlayer player;
    OpenEnumerator(player);
    player.callbacks = &callbacks;
    // Setting the id by hand stands in for attaching an endpoint; no device is opened.
    player.endpointId = "dac";
    if (c.removed) player.notificationClient->OnDeviceRemoved(c.id);
    else player.notificationClient->OnDeviceStateChanged(c.id, c.active);
    EXPECT_EQ(callbacks.lost, c.lost) << c.id << (c.removed ? " removed" : " state");
  }
  // A listing player has no endpoint attached and hears nothing.
  Recording callbacks;
  EndpointPlayer player;
  OpenEnumerator(player);
  player.callbacks = &callbacks;
  // The empty id equals an endpointId that was never set, so comparing ids alone would report a
  // loss here.
  player.notificationClient->OnDeviceRemoved("");
  EXPECT_EQ(callbacks.lost, 0);
}

}  // namespace
}  // namespace sorel
