# The analysis engine is compiled twice from one source list: the web flavour
# (libZanthor.so) and the streaming-media flavour (libzanthor_stream.so).
#
# The engine's folders, from the bottom layer up (docs/layers.md). A listed
# folder must exist; a folder of sources that no list names fails the
# configuration (qv_check_source_folders). The web engine's own parts of the
# analysis, the results database and the report lie in folders of their own
# that only the web engine builds, the commerce analysis (commerce/) among
# them; the streaming-media engine's likewise in folders only it builds.
set(QV_ENGINE_DIRS foundation profile logsource remotelogs analysis resultsdb pagetitles report library)
set(QV_WEB_ONLY_DIRS webanalysis customanalysis commerce webresults webreport)
set(QV_STREAM_ONLY_DIRS streamanalysis streamresults streamreport)
foreach(dir ${QV_ENGINE_DIRS} ${QV_WEB_ONLY_DIRS} ${QV_STREAM_ONLY_DIRS})
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir})
    message(FATAL_ERROR "cmake/Engine.cmake names the engine folder ${dir}/, which does not exist")
  endif()
endforeach()

qv_glob_sources(QV_ENGINE_SOURCES ${QV_ENGINE_DIRS})
qv_glob_sources(QV_WEB_ONLY_SOURCES ${QV_WEB_ONLY_DIRS})
qv_glob_sources(QV_STREAM_ONLY_SOURCES ${QV_STREAM_ONLY_DIRS})

foreach(flavor web stream)
  if(flavor STREQUAL "stream")
    set(stream_flag 1)
    set(extra ${QV_STREAM_ONLY_SOURCES})
  else()
    set(stream_flag 0)
    set(extra ${QV_WEB_ONLY_SOURCES})
  endif()
  add_library(zan_engine_${flavor} OBJECT ${QV_ENGINE_SOURCES} ${extra})
  target_compile_definitions(zan_engine_${flavor} PUBLIC ZAN_FLAVOR_STREAM=${stream_flag})
  target_include_directories(zan_engine_${flavor} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(zan_engine_${flavor} PUBLIC qv_common qv_platform ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
endforeach()

add_library(Zanthor SHARED $<TARGET_OBJECTS:zan_engine_web>)
target_link_libraries(Zanthor PRIVATE zan_engine_web)
qv_export_map(Zanthor)

add_library(zanthor_stream SHARED $<TARGET_OBJECTS:zan_engine_stream>)
target_link_libraries(zanthor_stream PRIVATE zan_engine_stream)
qv_export_map(zanthor_stream ${CMAKE_SOURCE_DIR}/cmake/stream-exports.map)
