# The Windows package: sumbrix-<version>-win64.zip with sumbrix.exe, README.txt and LICENSE.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/windows/README.txt ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME sumbrix)
set(CPACK_PACKAGE_VENDOR "The Sumbrix developers")
set(CPACK_PACKAGE_FILE_NAME "sumbrix-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
