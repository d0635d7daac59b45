# The Windows package: sumbrix-<version>-win64.zip with sumbrix.exe, README.txt and LICENSE,
# the texts with Windows line ends.
foreach(_text packaging/windows/README.txt LICENSE)
  get_filename_component(_name ${_text} NAME)
  configure_file(${CMAKE_SOURCE_DIR}/${_text} ${CMAKE_BINARY_DIR}/package/${_name} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/package/${_name} DESTINATION .)
endforeach()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME sumbrix)
set(CPACK_PACKAGE_VENDOR "The Sumbrix developers")
set(CPACK_PACKAGE_FILE_NAME "sumbrix-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
