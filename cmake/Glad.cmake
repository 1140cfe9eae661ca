# Generates the OpenGL loader into the build tree. --reproducible keeps the
# generator on the Khronos registry files it ships with (no network access).
set(GLAD_OUT ${CMAKE_BINARY_DIR}/glad)
set(GLAD_API "gl:core=4.4")
set(GLAD_EXTENSIONS
  GL_ARB_bindless_texture,GL_ARB_direct_state_access,GL_ARB_get_texture_sub_image,GL_EXT_debug_label,GL_EXT_debug_marker,GL_EXT_texture_filter_anisotropic,GL_KHR_shader_subgroup)
find_program(GLAD_EXECUTABLE glad REQUIRED)

add_custom_command(
  OUTPUT ${GLAD_OUT}/src/gl.c ${GLAD_OUT}/include/glad/gl.h ${GLAD_OUT}/include/KHR/khrplatform.h
  COMMAND ${GLAD_EXECUTABLE} --quiet --reproducible --api ${GLAD_API}
          --extensions ${GLAD_EXTENSIONS} --out-path ${GLAD_OUT} c
  COMMENT "Generating the OpenGL ${GLAD_API} loader with glad"
  VERBATIM)

add_library(glad_gl STATIC ${GLAD_OUT}/src/gl.c)
target_include_directories(glad_gl SYSTEM PUBLIC ${GLAD_OUT}/include)
set_target_properties(glad_gl PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(glad_gl PUBLIC ${CMAKE_DL_LIBS})
