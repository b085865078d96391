// Avatar file names: the fitness test must never admit a name that is not a single file name
// in the avatar folder: one with a slash, backslash, colon or NUL, or, under Windows's rules, a
// device name. The Windows rules are restated here: the part before the first dot, with its
// trailing spaces dropped, is CON, PRN, AUX or NUL, or COM or LPT followed by a digit 1 to 9
// or a superscript digit ¹, ² or ³, in any case of the letters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dashboard/platform_folder.hpp"
#include "dashboard/projection.hpp"
#include "oracle.hpp"

namespace {

std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  return upper;
}

bool names_windows_device(std::string_view file_name) {
  std::string_view base = file_name.substr(0, file_name.find('.'));
  while (!base.empty() && base.back() == ' ') {
    base.remove_suffix(1);
  }
  const std::string upper = upper_ascii(base);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") {
    return true;
  }
  if (upper.size() < 4 || (upper.substr(0, 3) != "COM" && upper.substr(0, 3) != "LPT")) {
    return false;
  }
  const std::string_view number = std::string_view(upper).substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool has_unfit_character(std::string_view file_name) {
  return file_name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view id(reinterpret_cast<const char*>(data), size);
  const std::string file_name = std::string(id) + ".png";

  const bool fit = dashboard::is_fit_avatar_file_name(file_name);
  FUZZ_ORACLE(!fit || !has_unfit_character(file_name), "  admitted " + fuzz::shown(file_name));
  FUZZ_ORACLE(fit || has_unfit_character(file_name),
              "  refused a plain name " + fuzz::shown(file_name));

  const bool device = dashboard::platform::is_windows_device_name(file_name);
  FUZZ_ORACLE(device == names_windows_device(file_name), "  " + fuzz::shown(file_name) +
                                                             (device ? " taken" : " not taken") +
                                                             " for a Windows device name");

  // Without a fit name the lookup consults nothing and finds nothing.
  if (!fit) {
    FUZZ_ORACLE(!dashboard::cached_avatar_path(std::string(id)).has_value(),
                "  a path for " + fuzz::shown(file_name));
  }
  return 0;
}
