#include "output/output_format.h"

namespace sorel {

WaveFormat OutputFormat{};
std::atomic<const WaveFormat*> OutputFormatRef{nullptr};

void BuildOutputFormat(OutputVariant variant) {
  (void)variant;
  OutputFormatRef.store(&OutputFormat, std::memory_order_release);
}

}  // namespace sorel
