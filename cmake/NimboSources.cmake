# Every folder that holds library code. Sources are globbed per folder so a new
# file joins the library without touching this list; a new folder is added here.
set(NIMBO_SOURCE_DIRS
  source/krn
  platform
  sdk
  face_alignment
  3DFaceLib
  3DDeepLib
  3DMeshLib
  template
)

function(nimbo_collect_sources out)
  set(all "")
  foreach(dir IN LISTS NIMBO_SOURCE_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cc
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp
      ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()
