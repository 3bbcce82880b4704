include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS nimbo EXPORT nimboTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nimbo)

# Headers keep their folder layout so that includes read the same in a host.
install(DIRECTORY source/krn DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nimbo
  FILES_MATCHING PATTERN "*.h")
foreach(dir platform sdk face_alignment 3DFaceLib 3DDeepLib 3DMeshLib template)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir})
    install(DIRECTORY ${dir} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nimbo
      FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()

install(EXPORT nimboTargets NAMESPACE nimbo::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nimbo)
configure_package_config_file(cmake/nimboConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/nimboConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nimbo)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/nimboConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nimboConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/nimboConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nimbo)
