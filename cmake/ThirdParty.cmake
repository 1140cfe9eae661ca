# Libraries from the distribution, wrapped as targets.

# stb (stb_image, stb_image_write, stb_dxt): Debian ships the implementations in libstb.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
add_library(stb_lib INTERFACE)
target_link_libraries(stb_lib INTERFACE PkgConfig::STB)

# glm is header-only.
add_library(glm_headers INTERFACE)

# Dear ImGui core with its GLFW and OpenGL 3 back-ends (libimgui.a).
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
add_library(imgui_lib INTERFACE)
# The back-end in libimgui.a calls GLFW: name it again after the archive.
target_link_libraries(imgui_lib INTERFACE PkgConfig::IMGUI -lglfw stb_lib ${CMAKE_DL_LIBS})
