#pragma once
// The ALSA backend: every playback device of every card opened directly as
// hw:CARD=id,DEV=n, then the PCMs of the configuration that carry a description and
// are not aliases of a card.
#include <memory>
#include <string>
#include <string_view>

#include "output/alsa/alsa_handles.h"
#include "output/platform.h"

namespace sorel::alsa {

platform::Platform& SystemPlatform();

// Whether a PCM name from the configuration is one of the per-card aliases (default,
// front, surround51, hdmi, dmix, plughw, ...), which the hw: entries already cover or
// which convert and mix.
bool IsCardBoundPcm(std::string_view name);

// The render stream of an opened PCM.  `events` may be null.
std::unique_ptr<platform::RenderStream> MakeAlsaStream(PcmHandle pcm, std::string id,
                                                       platform::EndpointEvents* events);

}  // namespace sorel::alsa
