// When the windows are composed in software: found from a device folder laid
// out like /dev, and from what the user chose.

#include "host/qt/composition_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velunor::host::qt {
namespace {

class DeviceFolder {
 public:
  explicit DeviceFolder(const std::vector<std::string>& nodes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunor-dev-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    for (const std::string& node : nodes) {
      std::filesystem::create_directories((root_ / node).parent_path());
      std::ofstream(root_ / node).put('\0');
    }
  }
  ~DeviceFolder() { std::filesystem::remove_all(root_); }
  DeviceFolder(const DeviceFolder&) = delete;
  DeviceFolder& operator=(const DeviceFolder&) = delete;
  const std::filesystem::path& path() const { return root_; }

 private:
  std::filesystem::path root_;
};

TEST(CompositionChoice, FindsAGpuOnlyByItsDeviceNodes) {
  struct Case {
    std::vector<std::string> nodes;
    bool usable;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{"dri/by-path/pci-0000:00:02.0-render"}, false},
      {{"null", "tty0"}, false},
      {{"dri/renderD128"}, true},
      {{"dri/card0"}, false},
      {{"dri/card0", "dri/renderD128"}, true},
      {{"nvidiactl", "nvidia0"}, true},
  };
  for (const Case& c : cases) {
    const DeviceFolder devices(c.nodes);
    EXPECT_EQ(gpu_device_usable(devices.path()), c.usable)
        << "nodes: " << (c.nodes.empty() ? "none" : c.nodes.front());
  }
  EXPECT_FALSE(gpu_device_usable("/nonexistent/velunor-dev"));
}

TEST(CompositionChoice, ComposesInSoftwareOnlyWithoutAGpuAndNeverAgainstTheUser) {
  EXPECT_TRUE(use_software_composition({.gpu_device_usable = false}));
  EXPECT_FALSE(use_software_composition({.gpu_device_usable = true}));
  EXPECT_TRUE(use_software_composition({.software_gl_forced = true, .gpu_device_usable = true}));
  EXPECT_FALSE(use_software_composition({.chosen_by_user = true, .gpu_device_usable = false}));
  EXPECT_FALSE(use_software_composition(
      {.chosen_by_user = true, .software_gl_forced = true, .gpu_device_usable = false}));
}

}  // namespace
}  // namespace velunor::host::qt
