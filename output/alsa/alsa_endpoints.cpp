/*
 * Lists playback endpoints through alsa-lib and turns a chosen one into a render stream. The
 * devices of each card are found through the card's control handle; named PCMs of the
 * configuration follow, except those that IsCardBoundPcm rejects. An endpoint keeps only two
 * strings and a kind, so listing leaves no PCM open. The PCM is opened in Activate and handed to
 * MakeAlsaStream, whose stream then owns it. SystemPlatform gives out the single platform object
 * behind all this.
 */
#include <cstring>
#include <string>

#include "output/alsa/alsa_platform.h"
#include "output/linux/system_services.h"

namespace sorel::alsa {

namespace {

class AlsaEndpoint final : public platform::Endpoint {
 public:
  AlsaEndpoint(std::string pcmName, std::string friendlyName, platform::EndpointKind kind)
      : pcmName_(std::move(pcmName)), friendlyName_(std::move(friendlyName)), kind_(kind) {}

  std::string FriendlyName() const override { return friendlyName_; }
  platform::EndpointKind Kind() const override { return kind_; }
  std::string Id() const override { return pcmName_; }

  // The purpose is ignored: a format test opens the same PCM as rendering does. The PCM stays open
  // as long as the returned stream lives, so a caller must let go of one stream before it
  // activates the next on an exclusive device.
  std::unique_ptr<platform::RenderStream> Activate(platform::ActivatePurpose,
                                                   platform::EndpointEvents* events) override {
    snd_pcm_t* pcm = nullptr;
    // Non-blocking: a device that another program holds is refused at once, and no
    // later call waits on the device beyond the render loop's poll.
    if (snd_pcm_open(&pcm, pcmName_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
    return MakeAlsaStream(PcmHandle(pcm), pcmName_, events);
  }

 private:
  std::string pcmName_;
  std::string friendlyName_;
  platform::EndpointKind kind_;
};

void ListCardDevices(platform::EndpointList* out) {
  CardInfo cardInfo([] {
    snd_ctl_card_info_t* p = nullptr;
    return snd_ctl_card_info_malloc(&p) == 0 ? p : nullptr;
  }());
  PcmInfo pcmInfo([] {
    snd_pcm_info_t* p = nullptr;
    return snd_pcm_info_malloc(&p) == 0 ? p : nullptr;
  }());
  if (!cardInfo || !pcmInfo) return;
  // -1 asks snd_card_next for the first card, and it sets card back to -1 after the last. A card
  // that cannot be opened or queried is skipped and the walk goes on.
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    std::string ctlName = "hw:" + std::to_string(card);
    snd_ctl_t* rawCtl = nullptr;
    if (snd_ctl_open(&rawCtl, ctlName.c_str(), 0) < 0) continue;
    CtlHandle ctl(rawCtl);
    if (snd_ctl_card_info(ctl.get(), cardInfo.get()) < 0) continue;
    // Copied into strings because the getters point into cardInfo, which the next card overwrites.
    const std::string cardId = snd_ctl_card_info_get_id(cardInfo.get());
    const std::string cardName = snd_ctl_card_info_get_name(cardInfo.get());
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl.get(), &device) == 0 && device >= 0) {
      snd_pcm_info_set_device(pcmInfo.get(), static_cast<unsigned>(device));
      snd_pcm_info_set_subdevice(pcmInfo.get(), 0);
      snd_pcm_info_set_stream(pcmInfo.get(), SND_PCM_STREAM_PLAYBACK);
      if (snd_ctl_pcm_info(ctl.get(), pcmInfo.get()) < 0) continue;  // capture only
      // By the card's id rather than its number, which changes with the plug order.
      std::string pcmName = "hw:CARD=" + cardId + ",DEV=" + std::to_string(device);
      out->push_back(std::make_unique<AlsaEndpoint>(
          std::move(pcmName), cardName + ": " + snd_pcm_info_get_name(pcmInfo.get()),
          platform::EndpointKind::kHardware));
    }
  }
}

void ListConfiguredPcms(platform::EndpointList* out) {
  NameHints hints("pcm");
  if (hints.get() == nullptr) return;
  for (void** hint = hints.get(); *hint != nullptr; ++hint) {
    AlsaString name(snd_device_name_get_hint(*hint, "NAME"));
    AlsaString description(snd_device_name_get_hint(*hint, "DESC"));
    AlsaString ioid(snd_device_name_get_hint(*hint, "IOID"));
    if (!name || !description) continue;
    // A PCM without an IOID works in both directions and is kept; one marked "Input" is dropped.
    if (ioid && std::strcmp(ioid.get(), "Output") != 0) continue;
    if (IsCardBoundPcm(name.get())) continue;
    std::string text = description.get();
    std::string firstLine = text.substr(0, text.find('\n'));
    if (firstLine.empty()) continue;
    out->push_back(std::make_unique<AlsaEndpoint>(name.get(), firstLine, platform::EndpointKind::kSoftware));
  }
}

// alsa-lib prints its own errors (a card that cannot be opened, a plugin without its
// server) on standard error; the library reports through its results instead.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

class AlsaPlatform final : public platform::Platform {
 public:
  // The handler is global to the process, so it also silences alsa-lib for other users of the
  // library in this process.
  AlsaPlatform() { snd_lib_error_set_handler(IgnoreAlsaError); }

  bool ListEndpoints(platform::EndpointList* out) override {
    // Card devices come first, so a search by name from index 0 meets them before a configured PCM
    // with the same name.
    ListCardDevices(out);
    ListConfiguredPcms(out);
    return true;
  }
  void RaiseThreadPriority() override { linux_system::RaiseThreadToRealtime(); }
  std::shared_ptr<void> KeepSystemAwake() override { return linux_system::InhibitSleep(); }
};

}  // namespace

// A name with "CARD=" matches at once; otherwise the part before the first colon decides. "hw:0,0"
// gives the base "hw" and matches, "surround51" matches by its prefix, and "pulse" matches
// nothing, so it stays in the list.
bool IsCardBoundPcm(std::string_view name) {
  if (name.find("CARD=") != std::string_view::npos) return true;
  std::string_view base = name.substr(0, name.find(':'));
  static constexpr std::string_view kAliases[] = {
      "default", "sysdefault", "front",  "rear",   "center_lfe", "side",     "surround",
      "iec958",  "spdif",      "hdmi",   "dmix",   "dsnoop",     "plughw",   "hw",
      "plug",    "usbstream",  "modem",  "phoneline"};
  for (std::string_view alias : kAliases) {
    // surround21, surround40, ... all share the prefix.
    if (alias == "surround" ? base.substr(0, alias.size()) == alias : base == alias) return true;
  }
  return false;
}

platform::Platform& SystemPlatform() {
  static AlsaPlatform platform;
  return platform;
}

}  // namespace sorel::alsa
