target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gpx_exporter.cpp ${CMAKE_CURRENT_LIST_DIR}/gpx_exporter.h
  ${CMAKE_CURRENT_LIST_DIR}/gpx_importer.cpp ${CMAKE_CURRENT_LIST_DIR}/gpx_importer.h
  ${CMAKE_CURRENT_LIST_DIR}/gpx_importer_file.cpp)
