#pragma once
// The commands of `sorel`; each takes the arguments after its name and returns the
// exit status.
#include <string>
#include <vector>

namespace sorel::cli {

int RunDevices(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunPlay(const std::vector<std::string>& args);

}  // namespace sorel::cli
