# The Windows package: sumbrix-<version>-win64.zip with sumbrix.exe, README.txt and LICENSE.txt,
# the texts with Windows line ends and a .txt name, so a double-click opens them; with the
# desktop program also sumbrix-gui.exe, the Qt DLLs and plugins it needs, the MinGW runtime DLLs
# Qt needs, and Qt's licence and source notice.
foreach(_pair packaging/windows/README.txt=README.txt LICENSE=LICENSE.txt)
  string(REPLACE "=" ";" _pair "${_pair}")
  list(GET _pair 0 _text)
  list(GET _pair 1 _name)
  configure_file(${CMAKE_SOURCE_DIR}/${_text} ${CMAKE_BINARY_DIR}/package/${_name} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/package/${_name} DESTINATION .)
endforeach()

if(SUMBRIX_GUI)
  # Stripped copies of the DLLs in the programs' folder (bin/), so the programs and the tests run
  # from there as they run from the zip. The offscreen platform plugin serves the tests only.
  set(_mingw_runtime /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
                     /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
                     /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
  set(_shipped "")  # relative to bin/
  set(_copies "")
  foreach(_pair bin/Qt6Core.dll=. bin/Qt6Gui.dll=. bin/Qt6Widgets.dll=.
                plugins/platforms/qwindows.dll=platforms plugins/styles/qwindowsvistastyle.dll=styles
                plugins/platforms/qoffscreen.dll=platforms)
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _from)
    list(GET _pair 1 _to)
    list(APPEND _sources ${SUMBRIX_QT_PREFIX}/${_from}=${_to})
  endforeach()
  foreach(_dll ${_mingw_runtime})
    list(APPEND _sources ${_dll}=.)
  endforeach()
  foreach(_pair ${_sources})
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _from)
    list(GET _pair 1 _to)
    get_filename_component(_name ${_from} NAME)
    set(_out ${CMAKE_BINARY_DIR}/bin/${_to}/${_name})
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/${_to}
      COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${_out} ${_from}
      DEPENDS ${_from} VERBATIM)
    list(APPEND _copies ${_out})
    if(NOT _name STREQUAL "qoffscreen.dll")
      install(FILES ${_out} DESTINATION ${_to})
    endif()
  endforeach()
  add_custom_target(windows_runtime ALL DEPENDS ${_copies})
  add_dependencies(sumbrix-gui windows_runtime)

  # Qt is LGPL-3: its licence texts and where its source comes from go with the DLLs.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/QT-NOTICE.txt
                 ${CMAKE_BINARY_DIR}/package/QT-NOTICE.txt @ONLY NEWLINE_STYLE CRLF)
  foreach(_licence LGPL-3 GPL-3)
    configure_file(/usr/share/common-licenses/${_licence} ${CMAKE_BINARY_DIR}/package/licenses/${_licence}.txt
                   @ONLY NEWLINE_STYLE CRLF)
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/package/QT-NOTICE.txt DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/package/licenses/LGPL-3.txt ${CMAKE_BINARY_DIR}/package/licenses/GPL-3.txt
          DESTINATION licenses)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME sumbrix)
set(CPACK_PACKAGE_VENDOR "The Sumbrix developers")
set(CPACK_PACKAGE_FILE_NAME "sumbrix-${PROJECT_VERSION}-win64")
# One top folder, named as the zip, so that unpacking it never spills its files into a folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
