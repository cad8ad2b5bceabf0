/*
 * Turns the words after "play" into a PlayOptions, and that into the argument vector of a play
 * request. ParsePlayOptions looks each option up in kOptionDefs and hands it with its value to
 * ApplyOption, which checks and stores it; other words become files. Errors travel back as
 * sentences, and the first one ends the parse with the fields set so far left in place.
 * BuildPlayRequest checks nothing and relies on values that passed the parse.
 */
#include "play_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace sorel::cli {

std::optional<long> ParseInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // strtol reports overflow through errno and never clears it, so an old error would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // "12x" leaves end on the x, and text without digits leaves it at the start.
  if (errno != 0 || end == text.c_str() || *end != '\0' || text[0] == ' ' || text[0] == '+')
    return std::nullopt;
  return value;
}

namespace {

enum class Opt { kDevice, kOutput, kBits, kBuffer, kVolume, kLeadIn, kPaused, kHelp };

struct OptionDef {
  Opt id;
  char shortName;  // 0: none
  const char* longName;
  bool takesValue;
};

// A new option needs a row here and a case in ApplyOption; without the case it would be accepted
// and do nothing.
constexpr OptionDef kOptionDefs[] = {
    {Opt::kDevice, 'd', "device", true},  {Opt::kOutput, 'o', "output", true},
    {Opt::kBits, 0, "bits", true},        {Opt::kBuffer, 0, "buffer", true},
    {Opt::kVolume, 0, "volume", true},    {Opt::kLeadIn, 0, "lead-in", true},
    {Opt::kPaused, 0, "paused", false},   {Opt::kHelp, 'h', "help", false},
};

// "--buffer": a byte count with an optional K or M (either case), within 32 bits,
// because the library multiplies in 32-bit arithmetic.
std::string NormaliseBuffer(const std::string& value, std::string& out) {
  std::string digits = value;
  long long multiplier = 1;
  char suffix = 0;
  if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) {
    multiplier = 1024;
    suffix = 'K';
  } else if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm')) {
    multiplier = 1048576;
    suffix = 'M';
  }
  if (suffix != 0) digits.pop_back();
  // Ten digits at most keep both stoll and the product within 64 bits: 9999999999 * 1048576 is
  // about 1.05e16.
  bool allDigits = !digits.empty() && digits.size() <= 10;
  for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
  // stoll runs on digits only, since it throws on empty text. 2047M is 2146435072 and passes;
  // 2048M is 2147483648, one above INT32_MAX, and fails.
  if (!allDigits || std::stoll(digits) * multiplier > INT32_MAX)
    return "--buffer takes a size in bytes, optionally with K or M (for example 4M), below 2 GiB";
  out = digits;
  if (suffix != 0) out += suffix;
  return {};
}

// Stores the value only after its check, so a refused value leaves out unchanged.
std::string ApplyOption(const OptionDef& def, const std::string& value, PlayOptions& out) {
  switch (def.id) {
    case Opt::kDevice:
      if (value.empty()) return "--device needs a device name, index or file:PATH";
      out.device = value;
      return {};
    case Opt::kOutput:
      if (value.empty()) return "--output needs a file name";
      // Shares the field with --device, so the later of the two options wins.
      out.device = "file:" + value;
      return {};
    case Opt::kBits: {
      auto bits = ParseInteger(value);
      if (!bits || (*bits != 24 && *bits != 32)) return "--bits takes 24 or 32";
      out.bits = static_cast<int>(*bits);
      return {};
    }
    case Opt::kBuffer:
      return NormaliseBuffer(value, out.buffer);
    case Opt::kVolume: {
      auto db = ParseInteger(value);
      if (!db || *db > 0 || *db < -48) return "--volume takes a level in dB from 0 to -48";
      out.volume = static_cast<int>(*db);
      return {};
    }
    case Opt::kLeadIn: {
      auto ms = ParseInteger(value);
      if (!ms || *ms < 0 || *ms > 2000) return "--lead-in takes milliseconds from 0 to 2000";
      out.leadInMs = static_cast<int>(*ms);
      return {};
    }
    case Opt::kPaused:
      out.paused = true;
      return {};
    case Opt::kHelp:
      out.help = true;
      return {};
  }
  return {};
}

}  // namespace

// Adds to out without clearing it, so files already in it stay.
std::string ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& out) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument count as files.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      out.files.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionDef* def = nullptr;
    std::string value;
    bool hasValue = false;
    if (a[1] == '-') {
      std::string name = a.substr(2);
      // Splits at the first '=', so "--output=a=b" gives the value "a=b". "--bits=" has an empty
      // value, which ApplyOption refuses, and does not take the next argument.
      size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        hasValue = true;
      }
      for (const OptionDef& s : kOptionDefs)
        if (name == s.longName) def = &s;
    } else {
      for (const OptionDef& s : kOptionDefs)
        if (s.shortName != 0 && a[1] == s.shortName) def = &s;
      if (def != nullptr && a.size() > 2) {
        if (!def->takesValue) def = nullptr;  // "-hx" is no option
        else {
          value = a.substr(2);
          hasValue = true;
        }
      }
    }
    if (def == nullptr) return "unknown option " + a;
    if (def->takesValue && !hasValue) {
      if (i + 1 >= args.size()) return "option " + a + " needs a value";
      // Taken even if it begins with '-', as "--volume -12" needs.
      value = args[++i];
      hasValue = true;
    } else if (!def->takesValue && hasValue) {
      return "option --" + std::string(def->longName) + " takes no value";
    }
    std::string error = ApplyOption(*def, value, out);
    if (!error.empty()) return error;
  }
  if (!out.help && out.files.empty()) return "no files to play";
  return {};
}

std::vector<std::string> BuildPlayRequest(const PlayOptions& options,
                                          const std::string& deviceName, int deviceIndex) {
  std::vector<std::string> request{"sorel"};
  if (!options.buffer.empty()) {
    request.push_back("-B");
    request.push_back(options.buffer);
  }
  request.push_back("-D");
  request.push_back(deviceName);
  request.push_back(std::to_string(deviceIndex));
  if (options.bits) request.push_back("-bit=" + std::to_string(*options.bits));
  // Tests presence, not the number, so a lead-in of 0 is still passed on.
  if (options.leadInMs) {
    request.push_back("-L");
    request.push_back(std::to_string(*options.leadInMs));
  }
  for (const std::string& file : options.files)
    request.push_back(!file.empty() && file[0] == '-' ? "./" + file : file);
  return request;
}

}  // namespace sorel::cli
