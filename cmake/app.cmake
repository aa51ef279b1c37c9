# The desktop binary: GTK 3 + WebKitGTK shell, the front end built by npm and carried inside as a
# brotli-compressed asset table.

# The asset table's decoder is part of the core so that serving is unit-tested without a display.
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
target_link_libraries(quillo_core PUBLIC PkgConfig::BROTLIDEC)

if(NOT QUILLO_BUILD_APP)
  return()
endif()

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
# The print-to-file printer of the PDF export is found among GTK's printers.
pkg_check_modules(GTK3_UNIX_PRINT REQUIRED IMPORTED_TARGET gtk+-unix-print-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)
pkg_check_modules(GIOUNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1 dbusmenu-glib-0.4)
pkg_check_modules(KEYBINDER REQUIRED IMPORTED_TARGET keybinder-3.0)

add_executable(embed_assets tools/embed_assets.cpp src/config/assets.cpp)
target_include_directories(embed_assets PRIVATE src)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLIENC PkgConfig::BROTLIDEC fmt::fmt)

set(QUILLO_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(QUILLO_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
set(QUILLO_FRONTEND_STAMP "")
if(EXISTS ${QUILLO_FRONTEND_DIR}/package.json)
  find_program(NPM_PROGRAM npm REQUIRED)
  file(GLOB_RECURSE QUILLO_FRONTEND_SOURCES CONFIGURE_DEPENDS
    ${QUILLO_FRONTEND_DIR}/src/* ${QUILLO_FRONTEND_DIR}/public/*)
  file(GLOB QUILLO_FRONTEND_CONFIG CONFIGURE_DEPENDS
    ${QUILLO_FRONTEND_DIR}/index.html ${QUILLO_FRONTEND_DIR}/package.json
    ${QUILLO_FRONTEND_DIR}/package-lock.json ${QUILLO_FRONTEND_DIR}/vite.config.*
    ${QUILLO_FRONTEND_DIR}/tsconfig*.json)
  set(QUILLO_FRONTEND_STAMP ${CMAKE_BINARY_DIR}/frontend.stamp)
  add_custom_command(
    OUTPUT ${QUILLO_FRONTEND_STAMP}
    # Reinstall when the lock file moved past the installed tree (same rule as scripts/install-deps).
    COMMAND sh -c "[ -d node_modules ] && [ ! package-lock.json -nt node_modules/.package-lock.json ] || ${NPM_PROGRAM} ci --no-audit --no-fund --loglevel=error"
    COMMAND ${NPM_PROGRAM} run build
    COMMAND ${CMAKE_COMMAND} -E touch ${QUILLO_FRONTEND_STAMP}
    WORKING_DIRECTORY ${QUILLO_FRONTEND_DIR}
    DEPENDS ${QUILLO_FRONTEND_SOURCES} ${QUILLO_FRONTEND_CONFIG}
    COMMENT "Building the front end"
    VERBATIM USES_TERMINAL)
else()
  message(WARNING "frontend/package.json is missing: the binary will carry no page")
endif()

add_custom_command(
  OUTPUT ${QUILLO_ASSETS_CPP}
  COMMAND embed_assets ${QUILLO_FRONTEND_DIR}/dist ${QUILLO_ASSETS_CPP}
  DEPENDS embed_assets ${QUILLO_FRONTEND_STAMP}
  COMMENT "Compressing the front end's assets"
  VERBATIM)

# The scripts the shell puts into pages (the bridge's page side, the connectors' recipe) are
# files of their own, so the page tests load them; the same step carries them.
set(QUILLO_SHELL_SCRIPTS_DIR ${CMAKE_SOURCE_DIR}/src/shell/scripts)
set(QUILLO_SHELL_SCRIPTS_CPP ${CMAKE_BINARY_DIR}/generated/shell_scripts.cpp)
file(GLOB QUILLO_SHELL_SCRIPTS CONFIGURE_DEPENDS ${QUILLO_SHELL_SCRIPTS_DIR}/*.js)
add_custom_command(
  OUTPUT ${QUILLO_SHELL_SCRIPTS_CPP}
  COMMAND embed_assets ${QUILLO_SHELL_SCRIPTS_DIR} ${QUILLO_SHELL_SCRIPTS_CPP} shell_scripts
  DEPENDS embed_assets ${QUILLO_SHELL_SCRIPTS}
  COMMENT "Compressing the shell's page scripts"
  VERBATIM)

file(GLOB_RECURSE QUILLO_SHELL_SOURCES CONFIGURE_DEPENDS src/shell/*.cpp)
# The generated tables are a library of their own, linked by its file: a target's objects wait for
# every source generated for it or for a target it links, and the shell's batches need not wait
# for the front end's build. Only the link waits for the archive.
add_library(quillo_assets STATIC ${QUILLO_ASSETS_CPP} ${QUILLO_SHELL_SCRIPTS_CPP})
target_include_directories(quillo_assets PRIVATE src)
set_target_properties(quillo_assets PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(QUILLO_ASSETS_ARCHIVE ${CMAKE_BINARY_DIR}/${CMAKE_STATIC_LIBRARY_PREFIX}quillo_assets${CMAKE_STATIC_LIBRARY_SUFFIX})
add_executable(quillo src/main.cpp ${QUILLO_SHELL_SOURCES})
set_property(TARGET quillo APPEND PROPERTY LINK_DEPENDS ${QUILLO_ASSETS_ARCHIVE})
target_link_libraries(quillo PRIVATE ${QUILLO_ASSETS_ARCHIVE} quillo_core PkgConfig::GTK3 PkgConfig::GTK3_UNIX_PRINT PkgConfig::WEBKIT PkgConfig::LIBNOTIFY
  PkgConfig::GIOUNIX PkgConfig::APPINDICATOR PkgConfig::KEYBINDER)
set_target_properties(quillo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  UNITY_BUILD ${QUILLO_UNITY} UNITY_BUILD_BATCH_SIZE ${QUILLO_UNITY_BATCH} JOB_POOL_COMPILE batches)
# Xlib's macros would leak into the sources batched after it.
set_source_files_properties(src/shell/x11_clipboard.cpp src/shell/x11_focus.cpp src/shell/x11_keys.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The journeys' stand-in for the desktop around the app: a panel for tray items, a close button.
add_executable(desktop_stub e2e/tools/desktop_stub.cpp)
target_link_libraries(desktop_stub PRIVATE PkgConfig::GIO PkgConfig::GTK3 PkgConfig::XTEST nlohmann_json::nlohmann_json)
set_target_properties(desktop_stub PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# And a hand on the keyboard that holds a combination down while the server's auto-repeat runs.
add_executable(key_hold e2e/tools/key_hold.cpp)
target_link_libraries(key_hold PRIVATE PkgConfig::XTEST)
set_target_properties(key_hold PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Code the web process of the app's windows loads beside the binary. That process is not built
# with the sanitizers, so neither is this.
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(quillo_page_extension MODULE src/page_extension/collector.cpp)
target_link_libraries(quillo_page_extension PRIVATE PkgConfig::WEBKIT_EXTENSION)
set_target_properties(quillo_page_extension PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page-extension
  COMPILE_OPTIONS "-Wall;-Wextra" LINK_OPTIONS "" CXX_VISIBILITY_PRESET hidden)
add_dependencies(quillo quillo_page_extension)
