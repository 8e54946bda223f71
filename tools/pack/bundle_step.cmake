# The bake step of kestrum-pack: fonts and PNG sprites -> the forms the game reads. FreeType and
# libpng are linked here only, never into the game.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
kestrum_library(tools_pack_bake
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bake.cpp ${CMAKE_CURRENT_LIST_DIR}/font_bake.cpp
          ${CMAKE_CURRENT_LIST_DIR}/image_bake.cpp
  DEPS engine_ui engine_render engine_io nlohmann_json::nlohmann_json
  PRIVATE_DEPS PkgConfig::FREETYPE PkgConfig::LIBPNG)

# The bundle step of kestrum-pack: bundle sources -> scrambled bundle files and "dep.all".
kestrum_library(tools_pack_bundle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dep_writer.cpp ${CMAKE_CURRENT_LIST_DIR}/bundle_step.cpp
  DEPS game_bundles engine_bundles engine_io tools_pack_bake nlohmann_json::nlohmann_json)
