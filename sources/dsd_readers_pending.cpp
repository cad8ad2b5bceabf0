// Refuses every file until the DSD readers land (replaced by their own files).
#include "sources/dsd_readers.h"

namespace sorel {

int ReadDsdiffHeader(TrackRecord&) { return -1; }
int ReadWsdHeader(TrackRecord&) { return -1; }
int ReadDsfHeader(TrackRecord&) { return -1; }

}  // namespace sorel
