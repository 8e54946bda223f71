# The bundle step of kestrum-pack: bundle sources -> scrambled bundle files and "dep.all".
kestrum_library(tools_pack_bundle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dep_writer.cpp ${CMAKE_CURRENT_LIST_DIR}/bundle_step.cpp
  DEPS game_bundles engine_bundles engine_io nlohmann_json::nlohmann_json)
