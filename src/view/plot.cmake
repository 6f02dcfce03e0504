# Qt-free plots, readouts and view logic of the channel views.
add_library(tarvell_plot
  ${CMAKE_CURRENT_LIST_DIR}/ViewLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewPainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SuggestBottom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnalysisHistory.cpp
)
target_include_directories(tarvell_plot PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tarvell_plot PUBLIC tarvell_data tarvell_dsp tarvell_gfx)
