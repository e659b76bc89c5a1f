/*
 * Gives DeviceLayer a default probe that opens a throwaway driver, and picks a configured port
 * from a listing by exact name, else by prefix.
 */
#include "DeviceLayer.h"

namespace iplug
{

bool DeviceLayer::DriverAnswers(const std::string& name)
{
  std::string error;
  auto driver = OpenDriver(name, "probe", error);
  return driver && !driver->OutputDevices().empty();
}

std::optional<size_t> FindPortByName(const std::vector<std::string>& names, const std::string& wanted)
{
  if (wanted.empty()) return std::nullopt;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == wanted) return i;
  // Only reached when no name matches exactly: for names "synth 2" and "synth" with "synth"
  // wanted, index 1 wins, not the earlier prefix match.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].rfind(wanted, 0) == 0) return i;
  return std::nullopt;
}

} // namespace iplug
