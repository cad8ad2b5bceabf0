/*
 * Ties alsa-lib handles, parameter blocks, hint lists and strings to C++ scopes, so that an early
 * return releases what was taken. The unique_ptr types pass ownership on by move, as when an
 * endpoint gives its PCM to a stream.
 */
#pragma once
// Owners of alsa-lib objects: each frees its object with the matching alsa-lib call.
#include <alsa/asoundlib.h>

#include <memory>

namespace sorel::alsa {

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
struct CtlCloser {
  void operator()(snd_ctl_t* ctl) const { snd_ctl_close(ctl); }
};
struct HwParamsFree {
  void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
struct SwParamsFree {
  void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};
struct CardInfoFree {
  void operator()(snd_ctl_card_info_t* p) const { snd_ctl_card_info_free(p); }
};
struct PcmInfoFree {
  void operator()(snd_pcm_info_t* p) const { snd_pcm_info_free(p); }
};

using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;
using CtlHandle = std::unique_ptr<snd_ctl_t, CtlCloser>;
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;
using SwParams = std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree>;
using CardInfo = std::unique_ptr<snd_ctl_card_info_t, CardInfoFree>;
using PcmInfo = std::unique_ptr<snd_pcm_info_t, PcmInfoFree>;

// A failed allocation gives an empty owner, for which unique_ptr never calls the deleter; callers
// must test the result before they use it.
inline HwParams MakeHwParams() {
  snd_pcm_hw_params_t* p = nullptr;
  return HwParams(snd_pcm_hw_params_malloc(&p) == 0 ? p : nullptr);
}
inline SwParams MakeSwParams() {
  snd_pcm_sw_params_t* p = nullptr;
  return SwParams(snd_pcm_sw_params_malloc(&p) == 0 ? p : nullptr);
}

// The name hints of one interface ("pcm"), freed together.
class NameHints {
 public:
  explicit NameHints(const char* iface) {
    // Null after a failure tells the caller that there is no list and keeps the destructor from
    // freeing one.
    if (snd_device_name_hint(-1, iface, &hints_) < 0) hints_ = nullptr;
  }
  ~NameHints() {
    if (hints_ != nullptr) snd_device_name_free_hint(hints_);
  }
  // A copy would free the same array twice.
  NameHints(const NameHints&) = delete;
  NameHints& operator=(const NameHints&) = delete;
  void** get() const { return hints_; }

 private:
  void** hints_ = nullptr;
};

// A string that alsa-lib allocated with malloc.
struct FreeDeleter {
  void operator()(char* p) const { free(p); }
};
using AlsaString = std::unique_ptr<char, FreeDeleter>;

}  // namespace sorel::alsa
