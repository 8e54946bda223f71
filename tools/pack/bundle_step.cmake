# The bundle step of kestrum-pack: bundle sources -> scrambled bundle files and "dep.all".
kestrum_library(tools_pack_bundle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dep_writer.cpp
  DEPS game_bundles)
