#pragma once

// How windows put their contents on screen, decided once before Qt starts.
// With a GPU the engine and Qt compose through OpenGL. Without one, OpenGL is
// a software rasteriser that runs on the event-loop thread and takes tens of
// milliseconds per window frame; the engine's own software compositor shows
// the same pages sooner, with less memory and processor time.

#include <filesystem>

namespace velunor::host::qt {

struct CompositionFacts {
  bool chosen_by_user = false;      // QT_QUICK_BACKEND, QSG_RHI_BACKEND or QMLSCENE_DEVICE set
  bool software_gl_forced = false;  // LIBGL_ALWAYS_SOFTWARE, or a software GALLIUM_DRIVER
  bool gpu_device_usable = false;   // a GPU device node this user may open
};

// Whether to compose in software: only without a usable GPU, and never
// against the user's own choice.
bool use_software_composition(const CompositionFacts& facts);

// Whether `devices` (normally /dev) holds a GPU node this process can open:
// a DRM render node, or the proprietary NVIDIA control node.
bool gpu_device_usable(const std::filesystem::path& devices);

// Reads the facts from the environment and /dev, and when they call for it
// makes Qt compose in software. Must run before the QApplication exists.
void choose_composition();

}  // namespace velunor::host::qt
